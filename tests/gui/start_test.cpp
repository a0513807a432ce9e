// SPDX-License-Identifier: MIT
// Where the window opens: the path from the command line, the program's
// folder when the user may write to it, and the home folder.

#include "app/start.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <system_error>

#include "tests/gui/gui_support.h"

using gui_testing::MessageAnswerer;
using gui_testing::WindowFixture;

namespace {

// Cleans before it encodes, so that doubled slashes, dot segments or a trailing slash do not make
// the same folder compare unequal. Both steps work on the text alone: the path need not exist, and
// links are not resolved.
QByteArray Bytes(const QString& path) { return QFile::encodeName(QDir::cleanPath(path)); }

// A folder that the user may not create files in. Root may write to any
// folder whatever its mode, so for root it is a read-only mount.
class ReadOnlyFolder {
 public:
  // A folder that cannot be made ends the whole run through qFatal, but one that cannot be made
  // read-only just leaves ok_ false, so the caller can skip.
  explicit ReadOnlyFolder(const QString& path) : path_(Bytes(path)) {
    if (!QDir().mkpath(path)) qFatal("cannot make %s", path_.constData());
    if (::geteuid() != 0) {
      ok_ = ::chmod(path_.constData(), 0555) == 0;
    } else {
      // The read-only tmpfs covers the folder made above. Mounting needs more than user id 0 in
      // some containers, and then mounted_ and ok_ both stay false.
      mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", MS_RDONLY, "size=4k") == 0;
      ok_ = mounted_;
    }
  }
  // Unmounts first, because the chmod has to reach the folder underneath; while the mount is there
  // the path leads to the read-only file system.
  ~ReadOnlyFolder() {
    if (mounted_) ::umount(path_.constData());
    ::chmod(path_.constData(), 0755);
  }
  // A copy would undo the mode or the mount while the other object still relied on it.
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool Ok() const { return ok_; }
  std::string Path() const { return path_.toStdString(); }

 private:
  QByteArray path_;
  bool ok_ = false;
  // Set only in root's branch, so the destructor never unmounts a path that this object did not
  // mount.
  bool mounted_ = false;
};

}  // namespace

class StartFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void TheProgramFolderWhenWritableElseHome() {
    const QTemporaryDir dir;
    const std::string writable = Bytes(dir.path()).toStdString();
    const std::string missing = writable + "/missing";
    // Declared after dir, so it is destroyed before it: the mount has to be gone when the
    // temporary folder is removed.
    const ReadOnlyFolder readOnly(dir.filePath(QStringLiteral("bin")));
    if (!readOnly.Ok()) QSKIP("running as root, and no read-only folder could be mounted to stand for /usr/bin");

    // The missing folder is never created, so it stands for a program folder that cannot be
    // written to because it is not there. A null home and an empty one must give the same answer.
    const struct {
      std::string program;
      const char* home;
      std::string expected;
    } cases[] = {
        {writable, "/home/user", writable},
        {readOnly.Path(), "/home/user", "/home/user"},
        {missing, "/home/user", "/home/user"},
        // With no home to go to, the program's folder is all there is.
        {readOnly.Path(), nullptr, readOnly.Path()},
        {readOnly.Path(), "", readOnly.Path()},
    };
    for (const auto& c : cases) {
      QCOMPARE(app::DefaultStartFolder(c.program, c.home), c.expected);
    }
  }

  // One form goes through three calls in turn: no path, a folder, then a file. Each expects the
  // lists to have moved from where the call before left them.
  void APathOpensTheListsOnItAndChoosesAFile() {
    WindowFixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("songs/inner")));
    fixture.WriteFile(QStringLiteral("songs/take 1.raw"), 10);
    const QByteArray songs = Bytes(fixture.Path(QStringLiteral("songs")));
    const std::string home = Bytes(fixture.dir.path()).toStdString();
    fixture.form = std::make_unique<window::Form1>(fixture.shared);
    auto* dirs = fixture.Find<window::DirList>("Dir1");
    auto* files = fixture.Find<window::FileList>("File1");
    MessageAnswerer answerer;

    // Without a path the folder given as the last argument is opened, and the empty result means
    // that nothing went wrong.
    QVERIFY(app::OpenStart(*fixture.form, std::nullopt, home).isEmpty());
    QCOMPARE(dirs->Path(), Bytes(fixture.dir.path()));

    QVERIFY(app::OpenStart(*fixture.form, songs + "/inner", home).isEmpty());
    QCOMPARE(dirs->Path(), songs + "/inner");
    QVERIFY(fixture.Text("Text1").isEmpty());

    // Relative to the working folder, as a shell hands it over.
    const QString working = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back before the message is
    // checked, since a failed QVERIFY returns at once and would leave later tests inside the
    // temporary folder. From songs/inner, "../take 1.raw" is songs/take 1.raw, so both lists must
    // show songs.
    QVERIFY(QDir::setCurrent(fixture.Path(QStringLiteral("songs/inner"))));
    const QString message = app::OpenStart(*fixture.form, "../take 1.raw", home);
    QVERIFY(QDir::setCurrent(working));
    QVERIFY(message.isEmpty());
    QCOMPARE(dirs->Path(), songs);
    QCOMPARE(files->Path(), songs);
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("take 1.raw"));
    fixture.WaitForLists();
    // The list's own choice is read only after WaitForLists, while the paths and the text box are
    // expected to be right as soon as OpenStart returns.
    QCOMPARE(files->FileName(), QByteArray("take 1.raw"));
    QVERIFY(answerer.messages.empty());
  }

  void APathThatLeadsNowhereOpensTheDefaultFolderAndSaysWhy() {
    WindowFixture fixture;
    fixture.WriteFile(QStringLiteral("plain.raw"), 10);
    const QString plain = fixture.Path(QStringLiteral("plain.raw"));
    const std::string home = Bytes(fixture.dir.path()).toStdString();
    const QString noEntry = QString::fromStdString(std::generic_category().message(ENOENT));
    const QString notFolder = QString::fromStdString(std::generic_category().message(ENOTDIR));

    const struct {
      QByteArray typed;
      QString message;
    } cases[] = {
        {"no such/song.raw", QStringLiteral("Cannot open 'no such/song.raw': ") + noEntry + '.'},
        {QFile::encodeName(plain) + "/x", QStringLiteral("Cannot open '%1/x': ").arg(plain) + notFolder + '.'},
        // Shown as the lists show a name that is not UTF-8.
        {"caf\xe9.raw", QStringLiteral("Cannot open 'caf\\xe9.raw': ") + noEntry + '.'},
        // Quoted as every failure quotes a name.
        {"it's.raw", QStringLiteral("Cannot open \"it's.raw\": ") + noEntry + '.'},
    };
    for (const auto& c : cases) {
      fixture.form = std::make_unique<window::Form1>(fixture.shared);
      QCOMPARE(app::OpenStart(*fixture.form, c.typed, home), c.message);
      QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), Bytes(fixture.dir.path()));
      QVERIFY(fixture.Text("Text1").isEmpty());
    }
  }
};

WAVHEADER_GUI_TEST_MAIN(StartFolderTest)
#include "start_test.moc"
