// SPDX-License-Identifier: MIT
#include "wav/metadata.h"

#include <algorithm>
#include <string_view>

#include "text/code_page.h"
#include "text/escapes.h"
#include "wav/header_fields.h"
#include "wav/little_endian.h"

namespace wav {
namespace {

// Collects the descriptive chunks of a WAVE file while a walk hands them over one by one. Visit
// turns away other chunks by their first byte, ReadChunk tells the kinds apart, and ReadData loads
// the bytes into one shared buffer under a budget for the whole file. Labels and notes are set
// aside as they are met, since their cue points may come later in the file; Finish joins them by
// id after the walk. Damage in the contents becomes a warning and what could be read is kept,
// while a failed read is returned as an error.
constexpr ChunkId kListId{'L', 'I', 'S', 'T'};
constexpr ChunkId kInfoType{'I', 'N', 'F', 'O'};
constexpr ChunkId kAdtlType{'a', 'd', 't', 'l'};
constexpr ChunkId kBextId{'b', 'e', 'x', 't'};
constexpr ChunkId kIxmlId{'i', 'X', 'M', 'L'};
constexpr ChunkId kCueId{'c', 'u', 'e', ' '};
constexpr ChunkId kLablId{'l', 'a', 'b', 'l'};
constexpr ChunkId kNoteId{'n', 'o', 't', 'e'};

// These bytes are read before the subchunks and are not in the data that ReadList gets, so it adds
// them back when it works out file offsets.
constexpr std::size_t kListTypeSize = 4;
// A LIST's subchunks have the header of every chunk: an id and a size.
constexpr auto kSubchunkHeaderSize = static_cast<std::size_t>(kChunkHeaderSize);
constexpr std::size_t kCueCountSize = 4;
constexpr std::size_t kCuePointSize = 24;
constexpr std::size_t kCueSampleOffsetAt = 20;
constexpr std::size_t kCueTextIdSize = 4;

// "\"bext\" at 36", as a warning starts.
std::string Where(const ChunkId& id, std::int64_t offset) {
  return '"' + EscapedText(ChunkIdText(id)) + "\" at " + DecimalText(offset);
}

// The bytes of a fixed field, as much of it as there is.
std::span<const std::uint8_t> Field(std::span<const std::uint8_t> data, std::size_t at, std::size_t size) {
  // The test comes first so that the subtraction cannot wrap. With 300 bytes of data, a field of
  // 32 at 288 gives the 12 that are there, and one at 320 gives none.
  if (at >= data.size()) return {};
  return data.subspan(at, std::min(size, data.size() - at));
}

// Copes with data of any length: texts shrink to what is there, and numbers are taken whole or not
// at all.
Bext ReadBext(std::span<const std::uint8_t> data) {
  Bext bext;
  bext.description = MetadataText(Field(data, kBextDescriptionAt, 256));
  bext.originator = MetadataText(Field(data, kBextOriginatorAt, 32));
  bext.originatorReference = MetadataText(Field(data, kBextOriginatorReferenceAt, 32));
  bext.originationDate = MetadataText(Field(data, kBextOriginationDateAt, 10));
  bext.originationTime = MetadataText(Field(data, kBextOriginationTimeAt, 8));
  // LittleEndianAt does not check its bounds, so the 8 bytes must be known to be there: 338 + 8 =
  // 346 bytes of data at least.
  if (data.size() >= kBextTimeReferenceAt + 8) bext.timeReference = LittleEndianAt(data, kBextTimeReferenceAt, 8);
  if (data.size() >= kBextVersionAt + 2) {
    bext.version = static_cast<std::uint16_t>(LittleEndianAt(data, kBextVersionAt, 2));
  }
  const std::span<const std::uint8_t> umid = Field(data, kBextUmidAt, kBextUmidSize);
  const auto zero = [](std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
  };
  // A UMID that the chunk's end cuts is left out, as its length would no longer tell a basic one
  // from a full one.
  if (umid.size() == kBextUmidSize && !zero(umid)) {
    const std::size_t basic = kBextUmidSize / 2;
    const std::size_t kept = zero(umid.subspan(basic)) ? basic : kBextUmidSize;
    bext.umid.assign(umid.begin(), umid.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  if (data.size() > kBextFixedSize) bext.codingHistory = MetadataText(data.subspan(kBextFixedSize));
  return bext;
}

// The text of an XML element: its character references and the five named
// ones replaced, the rest as it is, white space trimmed at both ends.
std::string XmlText(std::string_view raw) {
  // Works in one pass, and replaced characters go to the output and are not looked at again:
  // "&amp;lt;" becomes "&lt;", not "<".
  std::string text;
  while (!raw.empty()) {
    const std::size_t amp = raw.find('&');
    text.append(raw.substr(0, amp));
    if (amp == std::string_view::npos) break;
    raw.remove_prefix(amp);
    const std::size_t semi = raw.find(';');
    // What stands between '&' and ';', as "lt" in "&lt;". Without a ';' the name is empty and
    // matches nothing below.
    const std::string_view name = semi == std::string_view::npos ? std::string_view{} : raw.substr(1, semi - 1);
    constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool replaced = false;
    for (const auto& [entity, ch] : kNamed) {
      if (name == entity) {
        text += ch;
        replaced = true;
      }
    }
    // The limit of 10 leaves at most 8 hex or 9 decimal digits, which fit in 32 bits, so the value
    // cannot wrap round into the valid range.
    if (!replaced && name.size() >= 2 && name.size() <= 10 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      char32_t value = 0;
      // At least one digit must follow "#" or "#x"; "&#x;" stays as it is written.
      bool digits = name.size() > (hex ? 2U : 1U);
      for (const char c : name.substr(hex ? 2 : 1)) {
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        // Once the value is past the last code point, a further digit spoils the reference; the
        // test after the loop catches an excess that comes with the last digit.
        if (digit < 0 || value > 0x10FFFF) digits = false;
        if (digit >= 0) value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      }
      if (digits && value <= 0x10FFFF) {
        AppendUtf8(text, value);
        replaced = true;
      }
    }
    if (replaced) {
      raw.remove_prefix(semi + 1);
    } else {
      // Steps over the '&' alone, so that the search resumes right behind it. In "A & B &lt; C"
      // the first '&' finds the ';' of the second, matches nothing and is kept, and "&lt;" is
      // still replaced.
      text += '&';
      raw.remove_prefix(1);
    }
  }
  constexpr std::string_view kSpace = " \t\r\n";
  // Trimming comes after the replacing, so a space written as "&#32;" at either end goes too.
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The field of the element `name` under the root, the first of its name
// only; none for another element.
std::optional<std::string>* IxmlField(std::string_view name, Ixml& ixml) {
  std::optional<std::string>* field = nullptr;
  if (name == "PROJECT") field = &ixml.project;
  if (name == "SCENE") field = &ixml.scene;
  if (name == "TAKE") field = &ixml.take;
  if (name == "TAPE") field = &ixml.tape;
  // A field that has a value is no longer offered, which is how the first element of a name wins.
  return field != nullptr && !field->has_value() ? field : nullptr;
}

// The fields of iXML that a display gives, from the elements directly under
// the root: the first of each name. Comments, CDATA, declarations and
// processing instructions are stepped over; nothing is checked beyond
// where each element starts and ends.
void ReadIxml(std::span<const std::uint8_t> data, Ixml& ixml) {
  const std::string_view xml(reinterpret_cast<const char*>(data.data()), data.size());
  // Counts the open elements: 1 is directly inside the root, 2 inside one of its children. Tag
  // names are not matched against each other, so the count alone decides which end tag closes a
  // field.
  int depth = 0;
  std::optional<std::string>* open = nullptr;  // the field whose element is open
  std::string raw;                             // its text so far
  std::size_t at = 0;
  while (at < xml.size()) {
    const std::size_t lt = xml.find('<', at);
    // Must run before the tag is handled, as that tag may close the field. Text deeper than 2 is
    // left out, but the pieces around it join: "<SCENE>1<X>2</X>3</SCENE>" gives "13".
    if (open != nullptr && depth == 2) raw.append(xml.substr(at, lt == std::string_view::npos ? lt : lt - at));
    if (lt == std::string_view::npos) break;
    const std::string_view rest = xml.substr(lt);
    // Gives the position just behind the end mark, or the end of the data when the mark is
    // missing, which ends the loop.
    const auto skipTo = [&](std::string_view end) {
      const std::size_t found = rest.find(end);
      return found == std::string_view::npos ? xml.size() : lt + found + end.size();
    };
    // Comments and CDATA are tested before the plain "<!", which they also start with: they may
    // hold a '>' that does not end them.
    if (rest.starts_with("<!--")) {
      at = skipTo("-->");
    } else if (constexpr std::string_view kCdata = "<![CDATA["; rest.starts_with(kCdata)) {
      const std::size_t end = rest.find("]]>", kCdata.size());
      const std::string_view inside =
          rest.substr(kCdata.size(), end == std::string_view::npos ? end : end - kCdata.size());
      at = skipTo("]]>");
      // Kept apart from the references that XmlText replaces.
      if (open != nullptr && depth == 2) {
        // A '&' in CDATA is literal, so it is escaped here for XmlText to turn back: "&lt;" is
        // stored as "&amp;lt;" and comes out as "&lt;".
        for (const char c : inside) c == '&' ? raw.append("&amp;") : raw.append(1, c);
      }
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      at = skipTo(">");
    } else {
      at = skipTo(">");
      const std::string_view tag = xml.substr(lt + 1, at - lt - 1);
      if (tag.starts_with('/')) {
        // MetadataText judges the encoding on the file's own bytes, before references are
        // replaced. The other way round, a reference could put UTF-8 next to Latin-1 bytes and
        // spoil that judgement.
        if (depth == 2 && open != nullptr) {
          *open = MetadataText(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
          open = nullptr;
          raw.clear();
        }
        // The guard keeps a stray end tag ahead of the root from taking the depth below 0; such a
        // tag ends the reading.
        if (depth > 0) --depth;
        if (depth == 0) break;  // the root's end
        continue;
      }
      const bool empty = tag.ends_with('/');
      // The name ends at the first white space, so attributes do not hinder the match. Depth is
      // still that of the parent here, hence the test for 1.
      const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/>"));
      std::optional<std::string>* field = depth == 1 ? IxmlField(name, ixml) : nullptr;
      if (empty) {
        if (field != nullptr) *field = std::string();
        continue;
      }
      ++depth;
      if (field != nullptr) open = field;
    }
  }
  // An element that the chunk's end cuts keeps what it had.
  if (open != nullptr) *open = MetadataText(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
  // Through XmlText only now: the references of a text cut short too.
  for (std::optional<std::string>* field : {&ixml.project, &ixml.scene, &ixml.take, &ixml.tape}) {
    if (field->has_value()) **field = XmlText(**field);
  }
}

}  // namespace

std::string MetadataText(std::span<const std::uint8_t> bytes) {
  const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<std::size_t>(nul - bytes.begin()));
  // UTF-8 has to be tried first: the bytes C3 A9, an "é" in UTF-8, would also pass the Latin-1
  // test below and come out as two characters.
  if (IsValidUtf8(text)) return std::string(text);
  // 'M', FC, 'l' passes and becomes "Mül"; a text with the byte 93 in it does not, and is returned
  // unchanged.
  const bool latin1 = std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte >= 0x80 && byte <= 0x9F;
  });
  if (!latin1) return std::string(text);
  std::string utf8;
  // A Latin-1 character takes at most two bytes in UTF-8.
  utf8.reserve(text.size() * 2);
  for (const char c : text) AppendUtf8(utf8, static_cast<std::uint8_t>(c));
  return utf8;
}

// `data` points into buffer_, so it holds good until the next call. metadata_ must exist
// beforehand, as Warn writes to it.
std::error_code MetadataReader::ReadData(ByteReader& reader, const Chunk& chunk, std::uint64_t from,
                                         std::span<const std::uint8_t>& data) {
  // Stays at 0 when `from` is past the chunk's end, where a plain subtraction would wrap.
  const std::uint64_t wanted = chunk.size - std::min(from, chunk.size);
  const auto reading = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, budget_));
  buffer_.resize(reading);
  std::size_t got = 0;
  if (auto error = reader.ReadAt(chunk.DataOffset() + static_cast<std::int64_t>(from), buffer_, got)) return error;
  // Charged with what arrived, not with what the chunk claims, so a false size does not use up the
  // budget for later chunks.
  budget_ -= got;
  data = std::span(buffer_).first(got);
  // A short read means that the file ended. Otherwise the budget was the limit: with 100 bytes of
  // it left, a chunk of 602 read from 0 is reported as 100 of its 602 bytes. `from` is added
  // because the chunk's size counts the bytes before it too.
  if (got < reading) {
    Warn(Where(chunk.id, chunk.offset) + " runs past the end of the file: " + DecimalText(from + got) + " of its " +
         DecimalText(chunk.size) + " bytes are there");
  } else if (reading < wanted) {
    Warn(Where(chunk.id, chunk.offset) + ": " + DecimalText(from + got) + " of its " + DecimalText(chunk.size) +
         " bytes are read, as no more than " + DecimalText(kMetadataBudget) + " bytes of metadata are");
  }
  return {};
}

// Expects the data from behind the list's type on. Tags are stored at once; labels and notes wait
// in texts_ for Finish, and other subchunks of an "adtl" list are stepped over.
void MetadataReader::ReadList(std::span<const std::uint8_t> data, const Chunk& chunk, bool info) {
  std::size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < kSubchunkHeaderSize) {
      Warn(Where(chunk.id, chunk.offset) + ": a cut header at " +
           DecimalText(chunk.DataOffset() + static_cast<std::int64_t>(kListTypeSize + at)));
      return;
    }
    const ChunkId id = ChunkIdAt(data, at);
    const std::uint64_t size = LittleEndianAt(data, at + 4, 4);
    const std::int64_t offset = chunk.DataOffset() + static_cast<std::int64_t>(kListTypeSize + at);
    at += kSubchunkHeaderSize;
    const std::size_t held = data.size() - at;
    const std::span<const std::uint8_t> text =
        data.subspan(at, static_cast<std::size_t>(std::min<std::uint64_t>(size, held)));
    // When the list itself was cut, ReadData has already warned, and a second warning about the
    // subchunk would only repeat it.
    if (size > held && data.size() + kListTypeSize == chunk.size) {
      // The list holds it all; it is the subchunk that runs on.
      Warn(Where(id, offset) + " runs past the end of its list, " + Where(chunk.id, chunk.offset));
    }
    if (info) {
      metadata_->info.push_back({id, MetadataText(text)});
    } else if (id == kLablId || id == kNoteId) {
      // The id must be there whole before it is read; an empty text behind it is fine.
      if (text.size() < kCueTextIdSize) {
        Warn(Where(id, offset) + " is too short to name a cue point");
      } else {
        texts_.push_back({static_cast<std::uint32_t>(LittleEndianAt(text, 0, 4)),
                          MetadataText(text.subspan(kCueTextIdSize)), id == kNoteId, offset});
      }
    }
    // Leaves before the step below, so a false size cannot carry `at` far beyond the data.
    if (size > held) return;
    // Chunks start at even offsets: a size of 5 moves on by 6. A missing last pad byte puts `at`
    // one past the end, which the loop's condition allows for.
    at += static_cast<std::size_t>(size + (size & 1U));
  }
}

std::error_code MetadataReader::Visit(ByteReader& reader, const Chunk& chunk) {
  // Most chunks ("fmt ", "data", "fact") are none of these: their first
  // byte sends them on, as the display of many files does it for each.
  const std::uint8_t first = chunk.id[0];
  // The first bytes of the four ids that ReadChunk takes. A new kind of chunk needs its first byte
  // here as well, or it will not get there.
  if (first != 'L' && first != 'b' && first != 'i' && first != 'c') return {};
  return ReadChunk(reader, chunk);
}

std::error_code MetadataReader::ReadChunk(ByteReader& reader, const Chunk& chunk) {
  const bool list = chunk.id == kListId;
  if (!list && chunk.id != kBextId && chunk.id != kIxmlId && chunk.id != kCueId) return {};
  // Made before anything can warn. The chunk may still turn out to hold nothing of use, which
  // Finish checks for.
  if (!metadata_) metadata_ = std::make_unique<Metadata>();
  // For the kinds that are read once. Lists do not go through it: several of them add up.
  const auto once = [&](bool seen) {
    if (seen) Warn("another " + Where(chunk.id, chunk.offset) + " is not read");
    return !seen;
  };
  std::span<const std::uint8_t> data;
  if (list) {
    if (chunk.size < kListTypeSize) return {};
    std::array<std::uint8_t, kListTypeSize> type{};
    std::size_t got = 0;
    // The type is read on its own, so that a list of another type is passed over without loading
    // its contents.
    if (auto error = reader.ReadAt(chunk.DataOffset(), type, got)) return error;
    const ChunkId id{type[0], type[1], type[2], type[3]};
    if (got < type.size() || (id != kInfoType && id != kAdtlType)) return {};
    if (auto error = ReadData(reader, chunk, kListTypeSize, data)) return error;
    ReadList(data, chunk, id == kInfoType);
  } else if (chunk.id == kBextId) {
    if (!once(metadata_->bext.has_value())) return {};
    if (auto error = ReadData(reader, chunk, 0, data)) return error;
    // Tests the size that the chunk claims; ReadData has already warned of one cut by the file or
    // the budget. The fields that fit are read all the same.
    if (chunk.size < kBextFixedSize) {
      Warn(Where(chunk.id, chunk.offset) + " is " + DecimalText(chunk.size) + " bytes, shorter than its " +
           DecimalText(kBextFixedSize) + " bytes of fields");
    }
    metadata_->bext = ReadBext(data);
  } else if (chunk.id == kIxmlId) {
    if (!once(metadata_->ixml.has_value())) return {};
    if (auto error = ReadData(reader, chunk, 0, data)) return error;
    metadata_->ixml.emplace();
    metadata_->ixml->offset = chunk.offset;
    metadata_->ixml->size = chunk.size;
    ReadIxml(data, *metadata_->ixml);
  } else {
    // A "cue " chunk that yielded no points does not count as read, so a later one still gets its
    // turn.
    if (!once(!metadata_->cues.empty())) return {};
    if (auto error = ReadData(reader, chunk, 0, data)) return error;
    if (data.size() < kCueCountSize) {
      Warn(Where(chunk.id, chunk.offset) + " is too short to hold its count of points");
      return {};
    }
    const std::uint64_t count = LittleEndianAt(data, 0, 4);
    // Three numbers can differ: the count given, the room in the claimed size and the points in
    // the bytes read. A size of 52 has room for (52 - 4) / 24 = 2 points, so a count of 3 is
    // warned of; if the file ends after 30 of those bytes, one point is kept. The subtraction
    // cannot wrap, as at least 4 bytes were read.
    const std::uint64_t room = (chunk.size - kCueCountSize) / kCuePointSize;
    const std::size_t held = (data.size() - kCueCountSize) / kCuePointSize;
    if (count > room) {
      Warn(Where(chunk.id, chunk.offset) + " gives " + DecimalText(count) + " points, but has room for " +
           DecimalText(room));
    }
    // Bounded by the bytes at hand, so a huge count does not lead to a huge reservation.
    const auto points = static_cast<std::size_t>(std::min<std::uint64_t>(count, held));
    metadata_->cues.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
      const std::span<const std::uint8_t> point = data.subspan(kCueCountSize + i * kCuePointSize, kCuePointSize);
      CuePoint& cue = metadata_->cues.emplace_back();
      cue.id = static_cast<std::uint32_t>(LittleEndianAt(point, 0, 4));
      cue.frame = static_cast<std::uint32_t>(LittleEndianAt(point, kCueSampleOffsetAt, 4));
    }
  }
  return {};
}

// Needs metadata_, which ReadChunk makes before any reading and Finish checks for.
void MetadataReader::Warn(std::string warning) {
  if (metadata_->warnings.size() < kMaxMetadataWarnings) {
    metadata_->warnings.push_back(std::move(warning));
  } else {
    ++unsaid_;
  }
}

// To be called once the walk is over, since a cue point read later would miss its texts. The
// budget and the count of unsaid warnings are not reset, so a reader serves one file.
std::unique_ptr<Metadata> MetadataReader::Finish() {
  if (!metadata_) return nullptr;
  // Reached with nothing to show when, for example, the one list seen was of another type.
  if (texts_.empty() && metadata_->info.empty() && !metadata_->bext && !metadata_->ixml && metadata_->cues.empty() &&
      metadata_->warnings.empty()) {
    return nullptr;
  }
  if (texts_.empty()) return Finished();
  // The cue points by id, the first of an id first, for texts that may be
  // as many as the points.
  std::vector<std::pair<std::uint32_t, std::size_t>> byId;
  // Sorts pairs of id and index, which leaves the points themselves in file order. Ids 5, 2, 5
  // give (2, 1), (5, 0), (5, 2), and a text for 5 goes to point 0.
  byId.reserve(metadata_->cues.size());
  for (std::size_t i = 0; i < metadata_->cues.size(); ++i) byId.emplace_back(metadata_->cues[i].id, i);
  std::stable_sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (CueText& text : texts_) {
    const auto found = std::lower_bound(byId.begin(), byId.end(), text.id,
                                        [](const auto& entry, std::uint32_t id) { return entry.first < id; });
    const ChunkId id = text.note ? kNoteId : kLablId;
    // lower_bound gives the first entry not below the id, which may belong to a greater one, so
    // equality is tested too.
    if (found == byId.end() || found->first != text.id) {
      Warn(Where(id, text.offset) + " is for cue point " + DecimalText(text.id) + ", which no \"cue \" chunk holds");
      continue;
    }
    CuePoint& cue = metadata_->cues[found->second];
    std::optional<std::string>& field = text.note ? cue.note : cue.label;
    // Texts come in file order, so the first label and the first note of a point stay and later
    // ones are warned of.
    if (field) {
      Warn("another " + Where(id, text.offset) + " for cue point " + DecimalText(text.id) + " is not read");
      continue;
    }
    field = std::move(text.text);
  }
  texts_.clear();
  return Finished();
}

// Must come last, as the matching of texts can still add to unsaid_. The closing line goes past
// Warn and its limit, so there can be 101 entries. The move leaves metadata_ null, and another
// Finish would return nothing.
std::unique_ptr<Metadata> MetadataReader::Finished() {
  if (unsaid_ > 0) metadata_->warnings.push_back(DecimalText(unsaid_) + " more warnings");
  return std::move(metadata_);
}

}  // namespace wav
