// SPDX-License-Identifier: MIT
// Choosing the input file: the drive, directory and file lists and Text1.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <QScopeGuard>

#include "tests/gui/gui_support.h"

using gui_testing::MessageAnswerer;
using gui_testing::WindowFixture;

namespace {

// The entries from the root down to the folder, as the directory list shows them.
QStringList PathEntries(const QString& folder) { return QStringList{"/"} + folder.split('/', Qt::SkipEmptyParts); }

// A path as the lists and the commands hold it.
QByteArray Bytes(const QString& path) { return QFile::encodeName(path); }

// Names in Latin-1, as older systems and archives write them: not UTF-8.
const QByteArray kFolder = "d\xe9p\xf4t";
// In UTF-8 the byte 0xE9 opens a sequence of three bytes, and the '.' after it cannot continue
// one, so this name never decodes. kOutput is built from this constant during static
// initialization, which runs from top to bottom, so it has to stay defined above kOutput.
const QByteArray kFile = "caf\xe9.bin";
// How the lists and Text1 show them.
const QString kShownFolder = QStringLiteral("d\\xe9p\\xf4t");
// The doubled backslash puts one backslash into the text: the single byte 0xE9 becomes the four
// characters \xe9, and the 8 bytes of the name become 11 characters.
const QString kShownFile = QStringLiteral("caf\\xe9.bin");

// Writes `size` bytes to the file at `path`, named by its bytes.
bool WriteNamed(const QByteArray& path, qint64 size) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const QByteArray bytes(size, 'x');
  // A short write counts as a failure just as an error does, since only the full size compares
  // equal.
  const bool written = ::write(fd, bytes.constData(), static_cast<std::size_t>(size)) == size;
  // The close stands first in the condition so that the descriptor is released even after a failed
  // write; an error that close() itself reports fails the call too.
  return ::close(fd) == 0 && written;
}

// The size of the file at `path`, or -1 when there is none.
qint64 SizeOf(const QByteArray& path) {
  // The word struct is needed here because the function stat hides the type of the same name.
  struct stat info {};
  // An empty file gives 0, so -1 cannot be mistaken for a size. A symbolic link is followed to its
  // target.
  return ::stat(path.constData(), &info) == 0 ? info.st_size : -1;
}

// The output that the create command writes for kFile.
const QByteArray kOutput = "WAV-HEADER-PLUS-" + kFile + ".WAV";

// A folder kFolder beside the fixture's files, holding a.bin (10 bytes) and
// kFile (1,000 bytes). It removes itself: the toolkit's temporary folder
// cannot remove names that are not UTF-8.
class Latin1Folder {
 public:
  // Make it after the fixture and before Start: the lists then find the folder when they are first
  // filled, and the destructor, which runs in reverse order of declaration, empties the folder
  // before the fixture removes the one around it.
  explicit Latin1Folder(const WindowFixture& fixture)
      : path(Bytes(QDir::cleanPath(fixture.dir.path())) + '/' + kFolder) {
    // The order matters, since the files can only be written once the folder exists. mkdir also
    // fails on a folder that is already there, so a fixture can hold one Latin1Folder at a time.
    if (::mkdir(path.constData(), 0755) != 0 || !WriteNamed(path + "/a.bin", 10) ||
        !WriteNamed(path + '/' + kFile, 1000)) {
      // A QVERIFY here would only return from the constructor and let the test run on without its
      // files; qFatal ends the program instead.
      qFatal("cannot make the folder with a Latin-1 name");
    }
  }
  // An unlink of a file that was never made, such as kOutput when no create ran, fails without
  // harm and is ignored. rmdir removes only an empty folder, so a test that leaves another file
  // here has to remove it itself or add its name to this list.
  ~Latin1Folder() {
    for (const QByteArray& name : {QByteArray("a.bin"), kFile, kOutput}) ::unlink((path + '/' + name).constData());
    ::rmdir(path.constData());
  }
  // A copy would remove the folder on its own destruction, while the first object still stands for
  // it.
  Latin1Folder(const Latin1Folder&) = delete;
  Latin1Folder& operator=(const Latin1Folder&) = delete;

  // Absolute and without a trailing slash, so callers add '/' and a name. It holds the raw bytes,
  // which are compared with what the lists return from Path().
  const QByteArray path;
};

// Runs both commands on the name in Text1; the display fills the file size,
// and the create writes its output beside the input.
void RunBothCommandsOn(const WindowFixture& fixture, const QByteArray& folder, MessageAnswerer& answerer) {
  // Messages from earlier steps would otherwise count in the comparisons below. A check that fails
  // in this helper returns only from the helper; the calling test records the failure and goes on.
  answerer.messages.clear();
  QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
  QVERIFY2(!answerer.Texts().contains(QStringLiteral("No input file selected!")),
           qPrintable(answerer.Texts().join(u'|')));
  // kFile has 1,000 bytes and a.bin has 10, so the number also proves which of the two was opened.
  QCOMPARE(fixture.Text("Text3"), QStringLiteral("1000"));
  answerer.messages.clear();

  // An output left by an earlier run is removed first, so that the size checked below can only
  // come from this click.
  const QByteArray output = folder + '/' + kOutput;
  ::unlink(output.constData());
  QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);
  // The whole list is compared, so one message more, such as a question or an error, fails the
  // test as well. The announcement carries the shown form although the output is named by the
  // bytes.
  QCOMPARE(answerer.Texts(), QStringList({QStringLiteral("Will create header &  make a .WAV for ") + kShownFile,
                                          QStringLiteral("done!")}));
  // 44 bytes of header and the 1,000 bytes of the input.
  QCOMPARE(SizeOf(output), qint64{1044});
  answerer.messages.clear();
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot that has a twin ending in _data once for
// each row of that table. Tests that need a window make their own WindowFixture, so no folder or
// selection carries over from one to the next. Files are mostly laid out before Start, because
// that is when the lists are first filled.
class FileSelectionTest : public QObject {
  Q_OBJECT

 private slots:
  void StartOpensTheProgramFolderWithNothingSelected() {
    WindowFixture fixture;
    fixture.WriteFile("b.bin", 1);
    fixture.WriteFile("A.txt", 1);
    fixture.WriteFile(".hidden", 1);
    QVERIFY(QDir(fixture.dir.path()).mkdir("sub"));
    QVERIFY(QDir(fixture.dir.path()).mkdir(".config"));
    // The pointer from qPrintable lives until the end of the full expression, which is long enough
    // for the call but not for keeping it in a variable.
    QVERIFY(::mkfifo(qPrintable(fixture.Path("pipe")), 0600) == 0);
    // QFile::link takes the target first and the name of the new link second, so the entry that
    // appears in the folder is link-to-b.
    QVERIFY(QFile::link(fixture.Path("b.bin"), fixture.Path("link-to-b")));
    QVERIFY(QFile::link(fixture.Path("sub"), fixture.Path("link-to-sub")));
    QVERIFY(QFile::link(fixture.Path("nowhere"), fixture.Path("dangling")));

    fixture.Start();

    auto* dirs = fixture.Find<window::DirList>("Dir1");
    auto* files = fixture.Find<window::FileList>("File1");
    const QString folder = QDir::cleanPath(fixture.dir.path());
    QCOMPARE(dirs->Path(), Bytes(folder));
    QCOMPARE(files->Path(), Bytes(folder));
    // Regular files and links to them; no hidden files, FIFOs, folders or dangling links.
    QCOMPARE(files->Names(), QStringList({"A.txt", "b.bin", "link-to-b"}));
    // Two separate checks: the list names no file, and the view's selection model has nothing
    // marked either.
    QVERIFY(files->FileName().isEmpty());
    QVERIFY(files->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(fixture.Text("Text1").isEmpty());
    // The path from the root down, then the folder's own subfolders, hidden
    // ones included.
    QCOMPARE(fixture.DirectoryEntries(), PathEntries(folder) << ".config"
                                                             << "link-to-sub"
                                                             << "sub");
    // The current entry is the opened folder itself, the last part of its path, and not the root
    // or the first subfolder.
    QCOMPARE(dirs->currentItem()->text(), folder.section('/', -1));
  }

  void NamesAreSortedAsAFileManagerSortsThem_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // B.txt and b.txt differ in case only, and the input has them the other way round, so a sort
    // that merely left equal names in their given order would fail this row.
    QTest::newRow("case does not count") << QStringList({"b.txt", "C.txt", "a.txt", "B.txt"})
                                         << QStringList({"a.txt", "B.txt", "b.txt", "C.txt"});
    // The digits compare as numbers: 1, then 2 twice, then 10, where a comparison by characters
    // would put file10 before file2. For the equal values the input has File2 ahead of file02, so
    // the expected order is not just the input's.
    QTest::newRow("numbers by their value") << QStringList({"file10.bin", "File2.bin", "file1.bin", "file02.bin"})
                                            << QStringList({"file1.bin", "file02.bin", "File2.bin", "file10.bin"});
    QTest::newRow("punctuation, digits, letters")
        << QStringList({"a", "9", "10", "_x"}) << QStringList({"_x", "9", "10", "a"});
    QTest::newRow("accents after the plain letter") << QStringList({"\u00e9t\u00e9", "f", "ete", "\u00c9cole", "e"})
                                                    << QStringList({"e", "\u00c9cole", "ete", "\u00e9t\u00e9", "f"});
    // The first number has 20 digits and is above 18446744073709551615, the largest value of 64
    // bits, and the second has 21 digits. A sort that converted the digits to an integer type
    // would overflow here; one that compared characters would put the 1 before the 3.
    QTest::newRow("a long number") << QStringList({"v99999999999999999999", "v100000000000000000000", "v3"})
                                   << QStringList({"v3", "v99999999999999999999", "v100000000000000000000"});
  }
  void NamesAreSortedAsAFileManagerSortsThem() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    std::vector<QByteArray> bytes;
    // SortNames works in place on names as bytes, so the rows are turned into UTF-8 for the call
    // and back into text afterwards, which lets a failed comparison print them.
    for (const QString& name : names) bytes.push_back(name.toUtf8());
    window::SortNames(bytes);
    QStringList result;
    for (const QByteArray& name : bytes) result << QString::fromUtf8(name);
    QCOMPARE(result, sorted);
  }

  void AClickOrAnArrowKeyPutsTheBareNameIntoText1() {
    WindowFixture fixture;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) fixture.WriteFile(name, 1);
    fixture.Start();
    auto* text1 = fixture.Find<QLineEdit>("Text1");
    // With text already in the box, the click has to replace it; a name that was merely inserted
    // would show up as a longer text.
    QTest::keyClicks(text1, "typed by the user");

    fixture.ClickFile("b.bin");
    QCOMPARE(text1->text(), QStringLiteral("b.bin"));

    auto* files = fixture.Find<window::FileList>("File1");
    // The keys start from the clicked b.bin: Down reaches c.bin, and two steps Up pass b.bin and
    // end at a.bin.
    QTest::keyClick(files, Qt::Key_Down);
    QCOMPARE(text1->text(), QStringLiteral("c.bin"));
    QTest::keyClick(files, Qt::Key_Up);
    QTest::keyClick(files, Qt::Key_Up);
    QCOMPARE(text1->text(), QStringLiteral("a.bin"));

    // A click on the file already selected replaces a name typed since.
    text1->setText("typed again");
    // a.bin is still the selected entry, so this click changes no selection. Text1 has to follow
    // the click itself and not only a change of the selection.
    fixture.ClickFile("a.bin");
    QCOMPARE(text1->text(), QStringLiteral("a.bin"));
  }

  void ANameThatIsNotUtf8IsChosenWithTheMouseAndBothCommandsUseIt() {
    WindowFixture fixture;
    const Latin1Folder latin1(fixture);
    const QByteArray& folder = latin1.path;
    fixture.Start();
    MessageAnswerer answerer;

    // The entry is found by its shown text, yet the paths checked below have to be the folder's
    // real bytes: the escapes are for display only.
    fixture.OpenDirectory(kShownFolder);

    QVERIFY2(answerer.messages.empty(), qPrintable(answerer.Texts().join(u'|')));
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), folder);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), folder);
    QCOMPARE(fixture.DirectoryEntries().back(), kShownFolder);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"a.bin", kShownFile}));

    fixture.ClickFile(kShownFile);
    QCOMPARE(fixture.Text("Text1"), kShownFile);
    // Text1 holds the shown form while the list gives the bytes. The commands that follow can
    // reach the file only through the bytes, as no file has the shown form as its name.
    QCOMPARE(fixture.Find<window::FileList>("File1")->FileName(), kFile);
    RunBothCommandsOn(fixture, folder, answerer);
  }

  void ANameThatIsNotUtf8IsChosenWithTheKeys() {
    WindowFixture fixture;
    const Latin1Folder latin1(fixture);
    const QByteArray& folder = latin1.path;
    fixture.Start();
    MessageAnswerer answerer;
    auto* dirs = fixture.Find<window::DirList>("Dir1");
    dirs->setFocus();
    // End goes to the last entry. The path comes first and the subfolders after it, and this
    // folder is the only subfolder, so it is the last.
    QTest::keyClick(dirs, Qt::Key_End);
    QCOMPARE(dirs->currentItem()->text(), kShownFolder);
    QTest::keyClick(dirs, Qt::Key_Return);
    fixture.WaitForLists();
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), folder);

    auto* files = fixture.Find<window::FileList>("File1");
    files->setFocus();
    // The folder holds a.bin and kFile, in this order, so End lands on kFile.
    QTest::keyClick(files, Qt::Key_End);
    QCOMPARE(fixture.Text("Text1"), kShownFile);
    RunBothCommandsOn(fixture, folder, answerer);

    // The arrow keys move on to another file, whose name is then the one used.
    QTest::keyClick(files, Qt::Key_Up);
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("a.bin"));
    QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(fixture.Text("Text3"), QStringLiteral("10"));
  }

  void TheShownFormTypedByHandIsNotTheFile() {
    // Once another file has been chosen, the shown form in Text1 is a name
    // like any typed one: its characters, not the bytes of the file it shows.
    WindowFixture fixture;
    const Latin1Folder latin1(fixture);
    fixture.Start();
    fixture.OpenDirectory(kShownFolder);
    // Choosing a.bin first means that the text typed below is not backed by a selection of kFile;
    // without this step nothing would tell a typed name from a chosen one.
    fixture.ClickFile(QStringLiteral("a.bin"));
    auto* text1 = fixture.Find<QLineEdit>("Text1");
    text1->clear();
    QTest::keyClicks(text1, kShownFile);
    MessageAnswerer answerer;
    QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
    // The characters typed name a file with a real backslash in it, which the folder does not
    // have, so the command finds nothing to open.
    QCOMPARE(answerer.Texts(), QStringList({QStringLiteral("No input file selected!")}));
  }

  void NamesAreShownAsTheyAreUnlessATextLayoutWouldActOnThem() {
    // A name that holds nothing to mislead is shown as it is, in the file
    // list, in Text1 and in the create's announcement, a backslash too. The
    // rest would mislead: a right-to-left override makes "rtl<U+202E>gnp.wav"
    // read as "rtlvaw.png", ESC shows as a box, a newline cuts the name, and
    // a byte that is not UTF-8 has no character; they are escaped, and their
    // backslashes doubled so that the escapes read back to one name.
    struct Named {
      QByteArray name;
      QString shown;
      // Different for each file, so the number in Text3 tells that the display read this file and
      // not one chosen before it.
      qint64 size;
    };
    // The first and the last row show the rule for backslashes: back\slash.wav has nothing to
    // escape and keeps its single one, while the tab in the last name needs an escape, so its
    // backslash is doubled. In a new row mind that a C++ hex escape takes in each hex digit that
    // follows it: \xae may stand before a g but not before an a.
    const std::vector<Named> files = {
        {"back\\slash.wav", QStringLiteral("back\\slash.wav"), 11},
        {"caf\xc3\xa9.wav", QStringLiteral("caf\u00e9.wav"), 12},
        {"rtl\xe2\x80\xaegnp.wav", QStringLiteral("rtl\\u202egnp.wav"), 13},
        {"esc\x1b[2J.wav", QStringLiteral("esc\\x1b[2J.wav"), 14},
        {"new\nline.wav", QStringLiteral("new\\nline.wav"), 15},
        {"\xff.wav", QStringLiteral("\\xff.wav"), 16},
        {"tab\\and\tback.wav", QStringLiteral("tab\\\\and\\tback.wav"), 17},
    };
    // The same override in a folder's name: a text layout would turn the letters after it round
    // and show "subfolder".
    const QByteArray folderName = "sub\xe2\x80\xaeredlof";
    const QString shownFolder = QStringLiteral("sub\\u202eredlof");
    WindowFixture fixture;
    const QByteArray top = Bytes(QDir::cleanPath(fixture.dir.path()));
    // The toolkit's temporary folder cannot remove names that are not UTF-8.
    const auto removeAll = qScopeGuard([&] {
      // The guard is declared after the file table and the fixture that it relies on, so it runs
      // while both still exist, and it also runs when a failed check returns early. The folder
      // made below needs no entry here, because its name is valid UTF-8.
      for (const Named& file : files) {
        for (const QByteArray& name : {file.name, "WAV-HEADER-PLUS-" + file.name + ".WAV"}) {
          ::unlink((top + '/' + name).constData());
        }
      }
    });
    QVERIFY(::mkdir((top + '/' + folderName).constData(), 0755) == 0);
    for (const Named& file : files) QVERIFY(WriteNamed(top + '/' + file.name, file.size));
    fixture.Start();
    MessageAnswerer answerer;

    QStringList expected;
    for (const Named& file : files) expected << file.shown;
    QStringList shown = fixture.Find<window::FileList>("File1")->Names();
    // Both lists get the same plain sort, so this compares which names are shown and leaves their
    // order to the sorting test.
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
    QCOMPARE(fixture.DirectoryEntries().back(), shownFolder);
    for (const Named& file : files) {
      fixture.ClickFile(file.shown);
      QCOMPARE(fixture.Text("Text1"), file.shown);
      QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
      QCOMPARE(fixture.Text("Text3"), QString::number(file.size));
      // The display has to succeed without a message for each file, which is why the list is
      // emptied at the end of each round.
      QVERIFY2(answerer.messages.empty(), qPrintable(answerer.Texts().join(u'|')));
      QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);
      QCOMPARE(answerer.Texts(),
               QStringList({QStringLiteral("Will create header &  make a .WAV for ") + file.shown, "done!"}));
      // The output is looked up by the bytes of the input's name, so an output named after the
      // escaped form would not be found and SizeOf would give -1.
      QCOMPARE(SizeOf(top + "/WAV-HEADER-PLUS-" + file.name + ".WAV"), 44 + file.size);
      answerer.messages.clear();
    }

    // Opened, the folder is the last entry of the path, still escaped.
    fixture.OpenDirectory(shownFolder);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), top + '/' + folderName);
    QCOMPARE(fixture.DirectoryEntries().back(), shownFolder);
  }

  void ChooseOpensAFolderOrSelectsAFile() {
    WindowFixture fixture;
    const Latin1Folder latin1(fixture);
    const QByteArray& folder = latin1.path;
    fixture.Start();
    auto* dirs = fixture.Find<window::DirList>("Dir1");
    auto* files = fixture.Find<window::FileList>("File1");
    MessageAnswerer answerer;

    // Choose returns an error code, which is false on success. The slash at the end has to be
    // dropped, as the lists are then compared with the path without one.
    QVERIFY(!fixture.form->Choose(folder + "/"));
    QCOMPARE(dirs->Path(), folder);
    QCOMPARE(files->Path(), folder);
    QVERIFY(fixture.Text("Text1").isEmpty());
    // The path changes at once but the entries arrive later, so Names() means something only after
    // this wait.
    fixture.WaitForLists();
    QCOMPARE(files->Names(), QStringList({"a.bin", kShownFile}));
    QVERIFY(files->FileName().isEmpty());

    // A file in another folder: its folder opens, and the file is selected
    // once the entries have arrived.
    const QByteArray top = Bytes(QDir::cleanPath(fixture.dir.path()));
    fixture.WriteFile("top.bin", 3);
    QVERIFY(!fixture.form->Choose(top + "/top.bin"));
    QCOMPARE(files->Path(), top);
    // The name is in Text1 before the entries are there, while the list's own FileName() is
    // checked only after the wait.
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("top.bin"));
    fixture.WaitForLists();
    QCOMPARE(files->FileName(), QByteArray("top.bin"));

    QVERIFY(!fixture.form->Choose(folder + '/' + kFile));
    QCOMPARE(dirs->Path(), folder);
    QCOMPARE(fixture.Text("Text1"), kShownFile);
    fixture.WaitForLists();
    QCOMPARE(files->FileName(), kFile);
    // The selection made for top.bin must not survive beside the new one.
    QCOMPARE(files->selectionModel()->selectedIndexes().size(), 1);
    RunBothCommandsOn(fixture, folder, answerer);

    // A path that leads nowhere gives the reason and changes nothing.
    QCOMPARE(fixture.form->Choose(folder + "/missing.bin"), std::make_error_code(std::errc::no_such_file_or_directory));
    // top.bin is a regular file, so a path that goes through it fails differently from one whose
    // last part is missing. Two error codes are equal only when their categories match as well as
    // their numbers.
    QCOMPARE(fixture.form->Choose(top + "/top.bin/x"), std::make_error_code(std::errc::not_a_directory));
    QCOMPARE(files->Path(), folder);
    QCOMPARE(files->FileName(), kFile);
    QCOMPARE(fixture.Text("Text1"), kShownFile);
    QVERIFY(answerer.messages.empty());
  }

  void TabbingIntoTheFileListSelectsNothing() {
    WindowFixture fixture;
    fixture.WriteFile("a.bin", 1);
    fixture.Start();
    // The key goes to whichever widget has the focus after Start, so this also fixes File1 as the
    // next stop in the tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("File1"));
    QVERIFY(fixture.Text("Text1").isEmpty());
  }

  void OpeningAFolderMovesTheFileListAndKeepsText1() {
    WindowFixture fixture;
    fixture.WriteFile("x.bin", 100);
    QVERIFY(QDir(fixture.dir.path()).mkdir("sub"));
    // The same name with another size in each folder: 100 bytes above and 200 here, so the size
    // that the display gives shows which folder the command used.
    fixture.WriteFile("sub/x.bin", 200);
    fixture.WriteFile("sub/y.bin", 1);
    fixture.Start();
    fixture.ClickFile("x.bin");

    fixture.OpenDirectory("sub");

    const QString sub = QDir::cleanPath(fixture.Path("sub"));
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), Bytes(sub));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), Bytes(sub));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"x.bin", "y.bin"}));
    // The new folder has an x.bin too, but it does not become selected just because Text1 still
    // holds that name.
    QVERIFY(fixture.Find<window::FileList>("File1")->FileName().isEmpty());
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("x.bin"));
    QCOMPARE(fixture.DirectoryEntries(), PathEntries(sub));

    // A command joins the new folder with the old name.
    MessageAnswerer answerer;
    QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(fixture.Text("Text3"), QStringLiteral("200"));

    // Opening an entry above goes back up.
    fixture.OpenDirectory(QDir(fixture.dir.path()).dirName());
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), Bytes(QDir::cleanPath(fixture.dir.path())));
    QVERIFY(answerer.messages.empty());
  }

  void HighlightingAFolderChangesNothingAndEnterOpensIt() {
    WindowFixture fixture;
    fixture.WriteFile("x.bin", 1);
    QVERIFY(QDir(fixture.dir.path()).mkdir("sub"));
    fixture.Start();
    auto* dirs = fixture.Find<window::DirList>("Dir1");
    auto* files = fixture.Find<window::FileList>("File1");
    const QString folder = QDir::cleanPath(fixture.dir.path());

    QListWidgetItem* sub = dirs->findItems("sub", Qt::MatchExactly).front();
    // An item view receives its mouse events on the viewport, and visualItemRect gives its
    // rectangle in the viewport's coordinates.
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(sub).center());
    QCOMPARE(dirs->currentItem(), sub);
    // Up and Down end on the same entry, which the Return further down then opens.
    QTest::keyClick(dirs, Qt::Key_Up);
    QTest::keyClick(dirs, Qt::Key_Down);
    QCOMPARE(dirs->Path(), Bytes(folder));
    QCOMPARE(files->Path(), Bytes(folder));
    QCOMPARE(files->Names(), QStringList({"x.bin"}));

    QTest::keyClick(dirs, Qt::Key_Return);
    QCOMPARE(dirs->Path(), Bytes(folder + "/sub"));
    QCOMPARE(files->Path(), Bytes(folder + "/sub"));
    fixture.WaitForLists();
    QCOMPARE(fixture.DirectoryEntries(), PathEntries(folder + "/sub"));
  }

  void ATypedHiddenNameIsUsedWithTheFileListsFolder() {
    WindowFixture fixture;
    fixture.WriteFile(".secret", 50);
    fixture.Start();
    // The list leaves hidden files out, so the name can only come from the typed text, and the 50
    // bytes found below prove that it was joined with the list's folder.
    QVERIFY(fixture.Find<window::FileList>("File1")->Names().isEmpty());
    MessageAnswerer answerer;
    QTest::keyClicks(fixture.Find<QLineEdit>("Text1"), ".secret");
    QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(fixture.Text("Text3"), QStringLiteral("50"));
  }

  void AFolderThatVanishedIsReportedAndTheListsStay() {
    WindowFixture fixture;
    fixture.WriteFile("x.bin", 1);
    QVERIFY(QDir(fixture.dir.path()).mkdir("gone"));
    fixture.Start();
    // Removed after the lists were filled, so that the entry is still there to be opened.
    QVERIFY(QDir(fixture.dir.path()).rmdir("gone"));
    // Taken before the attempt and with the vanished folder in it: after the failure the list has
    // to be just the same, dead entry included.
    const QStringList entries = fixture.DirectoryEntries();
    MessageAnswerer answerer;

    fixture.OpenDirectory("gone");

    const QString gone = QDir::cleanPath(fixture.Path("gone"));
    QCOMPARE(answerer.Texts(),
             QStringList({QStringLiteral("Cannot read the folder '%1': No such file or directory.").arg(gone)}));
    QCOMPARE(answerer.messages.front().caption, QStringLiteral("WAV Header"));
    const QString folder = QDir::cleanPath(fixture.dir.path());
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), Bytes(folder));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), Bytes(folder));
    QCOMPARE(fixture.DirectoryEntries(), entries);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"x.bin"}));
  }

  void AFolderThatVanishedBeforeTheRefillAfterACommandIsReported() {
    WindowFixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkdir("sub"));
    fixture.WriteFile("sub/x.bin", 1);
    fixture.Start(fixture.Path("sub"));
    fixture.ClickFile("x.bin");
    // The window stands in this folder, so removing it takes away both the input of the command
    // and the folder that the lists are refilled from.
    QVERIFY(QDir(fixture.Path("sub")).removeRecursively());
    MessageAnswerer answerer;

    QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);

    // The size is checked before the entries are used, as a failed QCOMPARE returns from the test.
    // The order is part of the check: first the command's own message, then the one about the
    // folder.
    QCOMPARE(answerer.messages.size(), std::size_t{2});
    QCOMPARE(answerer.messages[0].text, QStringLiteral("No input file selected!"));
    QVERIFY2(answerer.messages[1].text.contains(QDir::cleanPath(fixture.Path("sub"))),
             qPrintable(answerer.messages[1].text));
    QVERIFY(answerer.messages[1].text.endsWith("No such file or directory."));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"x.bin"}));
  }

  void AFolderThatMayNotBeReadIsReported() {
    // The effective user is what counts for file access, and root passes the permission bits by,
    // so mode 0 would stop nothing.
    if (::geteuid() == 0) QSKIP("root reads every folder; the vanished-folder tests cover the report");
    WindowFixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkdir("locked"));
    QVERIFY(::chmod(qPrintable(fixture.Path("locked")), 0) == 0);
    fixture.Start();
    MessageAnswerer answerer;
    fixture.OpenDirectory("locked");
    QCOMPARE(answerer.messages.size(), std::size_t{1});
    QVERIFY(answerer.messages.front().text.endsWith("Permission denied."));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), Bytes(QDir::cleanPath(fixture.dir.path())));
    ::chmod(qPrintable(fixture.Path("locked")), 0700);
  }

  void AProgramFolderAtTheRootOpensTheRoot() {
    WindowFixture fixture;
    // The root is the one path that ends in a slash when cleaned, so code that strips or adds
    // slashes has to leave it as it is.
    fixture.Start("/");
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), QByteArray("/"));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), QByteArray("/"));
    QCOMPARE(fixture.DirectoryEntries().front(), QStringLiteral("/"));
  }

  void TheVolumesAreTheRealMountsRootFirst_data() {
    using window::MountEntry;
    using window::Volume;
    using Mounts = std::vector<MountEntry>;
    using Volumes = std::vector<Volume>;
    QTest::addColumn<Mounts>("mounts");
    QTest::addColumn<Volumes>("volumes");
    QTest::newRow("the root alone") << Mounts{{"/", "ext4", {}, true}} << Volumes{{"/", {}}};
    // The root is offered even when the system reports nothing, so the drive list has an entry in
    // this case too.
    QTest::newRow("no mounts at all") << Mounts{} << Volumes{{"/", {}}};
    QTest::newRow("sorted by path, root first, labels kept")
        << Mounts{{"/home", "ext4", {}, true},
                  {"/media/usb", "vfat", QStringLiteral("STICK"), true},
                  {"/", "overlay", {}, true},
                  {"/boot", "ext2", {}, true}}
        << Volumes{{"/", {}}, {"/boot", {}}, {"/home", {}}, {"/media/usb", QStringLiteral("STICK")}};
    // These are told by their file system type: /scratch and /mnt/cd are ordinary paths.
    QTest::newRow("pseudo and memory file systems left out") << Mounts{{"/", "ext4", {}, true},
                                                                       {"/scratch", "tmpfs", {}, true},
                                                                       {"/mnt/cd", "squashfs", {}, true},
                                                                       {"/mnt/ctl", "fusectl", {}, true},
                                                                       {"/data", "xfs", {}, true}}
                                                             << Volumes{{"/", {}}, {"/data", {}}};
    // Here the path decides as well: /dev/shm goes although its type is ext4. The match is by
    // whole parts of the path, so /devices stays although it begins with /dev, and /run/media
    // stays although /run/user goes.
    QTest::newRow("the system's own mounts left out, removable media kept")
        << Mounts{{"/", "ext4", {}, true},
                  {"/proc/fs/nfsd", "nfsd", {}, true},
                  {"/dev/shm", "ext4", {}, true},
                  {"/run/user/1000/doc", "fuse", {}, true},
                  {"/snap/core/1", "ext4", {}, true},
                  {"/run/media/me/STICK", "vfat", {}, true},
                  {"/devices", "ext4", {}, true}}
        << Volumes{{"/", {}}, {"/devices", {}}, {"/run/media/me/STICK", {}}};
    QTest::newRow("a volume that is not ready left out")
        << Mounts{{"/", "ext4", {}, true}, {"/media/cd", "iso9660", {}, false}} << Volumes{{"/", {}}};
    // Both the label A and the type come from the first entry; the later mount on the same path
    // adds no second volume.
    QTest::newRow("one volume per mount path, the first kept") << Mounts{{"/", "ext4", {}, true},
                                                                         {"/mnt", "ext4", QStringLiteral("A"), true},
                                                                         {"/mnt", "nfs", QStringLiteral("B"), true}}
                                                               << Volumes{{"/", {}}, {"/mnt", QStringLiteral("A")}};
    QTest::newRow("a mount path that is not UTF-8")
        << Mounts{{"/", "ext4", {}, true}, {"/media/caf\xe9", "vfat", {}, true}}
        << Volumes{{"/", {}}, {"/media/caf\xe9", {}}};
  }
  void TheVolumesAreTheRealMountsRootFirst() {
    QFETCH(std::vector<window::MountEntry>, mounts);
    QFETCH(std::vector<window::Volume>, volumes);
    const std::vector<window::Volume> result = window::VolumesOf(mounts);
    QStringList shown;
    for (const window::Volume& volume : result) shown << window::ShownName(volume.path);
    // The comparison covers order and labels too; the text built above serves only as the message
    // of a failure.
    QVERIFY2(result == volumes, qPrintable(shown.join(u' ')));
  }

  void TheDriveListOffersThisMachinesVolumes() {
    WindowFixture fixture;
    fixture.Start();
    auto* drives = fixture.Find<window::DriveList>("Drive1");
    QVERIFY(drives->count() >= 1);
    QCOMPARE(drives->itemData(0).toByteArray(), QByteArray("/"));
    for (int i = 0; i < drives->count(); ++i) {
      const QByteArray path = drives->itemData(i).toByteArray();
      QVERIFY2(QFileInfo(QFile::decodeName(path)).isDir(), path.constData());
      // Only the beginning is compared, which leaves room for more text after the path.
      QVERIFY(drives->itemText(i).startsWith(window::ShownName(path)));
    }
  }

  void EachDriveKeepsTheFolderLastOpenedOnIt_data() {
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing opened yet") << QStringList() << "/media/usb"
                                        << "/media/usb";
    QTest::newRow("last one on the drive") << QStringList({"/media/usb/a", "/media/usb/b"}) << "/media/usb"
                                           << "/media/usb/b";
    // /home lies on the root's drive, so opening it leaves the folder remembered for /media/usb
    // alone.
    QTest::newRow("other drives do not count") << QStringList({"/media/usb/a", "/home"}) << "/media/usb"
                                               << "/media/usb/a";
    // The opened folder lies below both mounts but belongs to the deeper one. The root has nothing
    // remembered and answers with its own path.
    QTest::newRow("deepest mount wins") << QStringList({"/media/usb/a"}) << "/"
                                        << "/";
    // /media/usb2 begins with the letters of /media/usb but is not inside it, so it is remembered
    // for the root.
    QTest::newRow("a prefix of a name is no mount") << QStringList({"/media/usb2"}) << "/"
                                                    << "/media/usb2";
  }
  void EachDriveKeepsTheFolderLastOpenedOnIt() {
    QFETCH(QStringList, opened);
    QFETCH(QString, drive);
    QFETCH(QString, expected);
    // Folders that exist, so that none is dropped for having vanished.
    QTemporaryDir root;
    // Puts each path of the table below the temporary folder. The root is treated apart so that it
    // becomes that folder without a slash at its end.
    auto real = [&](const QString& path) { return path == "/" ? root.path() : root.path() + path; };
    for (const QString& path : opened) QVERIFY(QDir().mkpath(real(path)));
    QVERIFY(QDir().mkpath(real("/media/usb")));
    window::DriveDirectories directories({Bytes(real("/")), Bytes(real("/media/usb"))});
    for (const QString& path : opened) directories.Remember(Bytes(real(path)));
    QCOMPARE(directories.CurrentDirectory(Bytes(real(drive))), Bytes(real(expected)));
  }

  void ChoosingADriveOpensTheFolderLastOpenedOnIt() {
    WindowFixture fixture;
    fixture.Start();
    auto* drives = fixture.Find<window::DriveList>("Drive1");
    if (drives->count() < 2) QSKIP("this machine has one volume only; the drive memory is tested on its own");
    const QString folder = QDir::cleanPath(fixture.dir.path());
    int home = 0;
    for (int i = 0; i < drives->count(); ++i) {
      const QString path = drives->itemData(i).toString();
      // Looks for the longest mount path that holds the folder, starting from entry 0. With
      // volumes / and /tmp and a folder in /tmp, entry 0 is kept at first, and then /tmp wins with
      // 4 characters against 1. The added slash keeps a mount /tm from matching /tmp.
      if (folder.startsWith(path == "/" ? path : path + '/'))
        home = path.size() > drives->itemData(home).toString().size() ? i : home;
    }
    const int other = home == 0 ? 1 : 0;
    MessageAnswerer answerer;
    drives->setCurrentIndex(other);
    QVERIFY(fixture.Find<window::DirList>("Dir1")->Path().startsWith(drives->itemData(other).toByteArray()));
    // The test opened the folder only through Start and not through the drive list, so coming back
    // to it shows that the first folder is remembered too.
    drives->setCurrentIndex(home);
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), Bytes(folder));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), Bytes(folder));
  }
};

// The class with Q_OBJECT is defined in this source file, so the generated .moc has to be included
// after it; without that the test's meta-object, through which the slots are found, would not be
// linked in.
WAVHEADER_GUI_TEST_MAIN(FileSelectionTest)
#include "file_selection_test.moc"
