// SPDX-License-Identifier: MIT
#pragma once

// The picture beside the header frame: the 13 boxes of a correct header,
// filled, to compare the boxes of a chosen file with.

#include <QFont>
#include <QPixmap>
#include <vector>

#include "wav/header_fields.h"
#include "window/layout_units.h"

namespace window {

/// The header field set of a correct WAV file with 965,312 bytes of sound,
/// as the reference picture shows it.
wav::HeaderFieldSet ReferenceFields();

/// The reference picture: the header's boxes, without their labels, as wide
/// as the table's rows `boxes` (TID to TS) make them and one under the other
/// as in the frame, filled with the texts in the font, drawn for a screen of
/// the given device pixel ratio. 153 x 213 device-independent pixels.
QPixmap RenderReferencePicture(const wav::HeaderFieldSet& fields, const std::vector<const ControlRow*>& boxes,
                               const QFont& font, qreal devicePixelRatio);

/// The font in which every text of the fields fits its box of the
/// picture: `font`, or, where a text is wider than its box, `font` less the
/// share by which the widest overflows, in half points, down, from one
/// measurement of each.
QFont ReferencePictureFont(const wav::HeaderFieldSet& fields, const std::vector<const ControlRow*>& boxes,
                           const QFont& font);

}  // namespace window
