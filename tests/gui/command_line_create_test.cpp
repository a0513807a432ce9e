// SPDX-License-Identifier: MIT
// The program's --create against the window's Create a header, on the same
// files: the same bytes, and the same messages.

#include <fcntl.h>
#include <unistd.h>

#include <QProcess>
#include <QPushButton>

#include "tests/gui/gui_support.h"

using gui_testing::MessageAnswerer;
using gui_testing::WindowFixture;

namespace {

// Writes `size` bytes that differ from their neighbours to the file named by
// the bytes of `path`.
bool WriteNamed(const QByteArray& path, qint64 size) {
  QByteArray bytes(size, '\0');
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + 5) % 253);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.constData(), static_cast<std::size_t>(size)) == size;
  return ::close(fd) == 0 && written;
}

QByteArray ReadNamed(const QByteArray& path) {
  QByteArray bytes;
  const int fd = ::open(path.constData(), O_RDONLY);
  if (fd < 0) return "(none)";
  char buffer[1 << 16];
  for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  ::close(fd);
  return bytes;
}

// The bytes as text for printf's %b: "\\x" and two hex digits for each byte
// that is not ASCII.
QString PrintfEscaped(const QByteArray& bytes) {
  QString text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += value < 0x80 ? QString(QChar(value)) : QStringLiteral("\\x%1").arg(value, 2, 16, QChar('0'));
  }
  return text;
}

}  // namespace

class CommandLineCreateTest : public QObject {
  Q_OBJECT

 private slots:
  void WritesWhatTheWindowWrites() {
    WindowFixture fixture;
    const QByteArray top = QFile::encodeName(QDir::cleanPath(fixture.dir.path()));
    const QByteArray byWindow = top + "/window";
    const QByteArray byCommandLine = top + "/command line";
    QVERIFY(QDir().mkpath(QFile::decodeName(byWindow)));
    QVERIFY(QDir().mkpath(QFile::decodeName(byCommandLine)));
    fixture.Start(QFile::decodeName(byWindow));

    const struct {
      QByteArray name;
      qint64 size;
      QStringList messages;  ///< as the window's boxes and the command line's lines give them
    } cases[] = {
        {"empty.raw", 0, {"Will create header &  make a .WAV for empty.raw", "done!"}},
        {"one byte", 1, {"Will create header &  make a .WAV for one byte", "done!"}},
        {"song.raw", 965'312, {"Will create header &  make a .WAV for song.raw", "done!"}},
        {"odd.RAW", (3 << 20) + 5, {"Will create header &  make a .WAV for odd.RAW", "done!"}},
        {"caf\xe9.raw", 1000, {}},  // each shows the name in its own way
    };
    for (const auto& c : cases) {
      const QByteArray output = "WAV-HEADER-PLUS-" + c.name + ".WAV";
      QVERIFY(WriteNamed(byWindow + '/' + c.name, c.size));
      QVERIFY(WriteNamed(byCommandLine + '/' + c.name, c.size));

      QVERIFY(!fixture.form->Choose(byWindow + '/' + c.name));
      MessageAnswerer answerer;
      QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);

      // No display, and the name as its bytes, which a QString argument
      // cannot carry: the shell's printf makes them from "\\x" escapes.
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.remove(QStringLiteral("DISPLAY"));
      environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      program.setProcessEnvironment(environment);
      program.setWorkingDirectory(QFile::decodeName(byCommandLine));
      program.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --create -- \"$(printf %b \"$1\")\""),
                     QStringLiteral(WAVHEADER_PROGRAM), PrintfEscaped(c.name)});
      QVERIFY(program.waitForFinished(30'000));
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QCOMPARE(program.exitCode(), 0);
      QCOMPARE(program.readAllStandardError(), QByteArray());
      const QByteArray lines = program.readAllStandardOutput();
      if (!c.messages.isEmpty()) {
        QCOMPARE(answerer.Texts(), c.messages);
        QCOMPARE(lines, c.messages.join('\n').toUtf8() + '\n');
      }

      const QByteArray written = ReadNamed(byCommandLine + '/' + output);
      QCOMPARE(written.size(), c.size + 44);
      QCOMPARE(written.mid(44), ReadNamed(byCommandLine + '/' + c.name));
      QVERIFY(written == ReadNamed(byWindow + '/' + output));

      for (const QByteArray& folder : {byWindow, byCommandLine}) {
        ::unlink((folder + '/' + c.name).constData());
        ::unlink((folder + '/' + output).constData());
      }
    }
  }
};

WAVHEADER_GUI_TEST_MAIN(CommandLineCreateTest)
#include "command_line_create_test.moc"
