// Choosing the input file: the drive, directory and file lists and Text1.

#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>

#include "tests/gui/gui_support.h"

using gui_testing::MessageAnswerer;
using gui_testing::WindowFixture;

namespace {

// The entries from the root down to the folder, as the directory list shows them.
QStringList PathEntries(const QString& folder) { return QStringList{"/"} + folder.split('/', Qt::SkipEmptyParts); }

}  // namespace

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
    QVERIFY(::mkfifo(qPrintable(fixture.Path("pipe")), 0600) == 0);
    QVERIFY(QFile::link(fixture.Path("b.bin"), fixture.Path("link-to-b")));
    QVERIFY(QFile::link(fixture.Path("sub"), fixture.Path("link-to-sub")));
    QVERIFY(QFile::link(fixture.Path("nowhere"), fixture.Path("dangling")));

    fixture.Start();

    auto* dirs = fixture.Find<window::DirList>("Dir1");
    auto* files = fixture.Find<window::FileList>("File1");
    const QString folder = QDir::cleanPath(fixture.dir.path());
    QCOMPARE(dirs->Path(), folder);
    QCOMPARE(files->Path(), folder);
    // Regular files and links to them; no hidden files, FIFOs, folders or dangling links.
    QCOMPARE(files->Names(), QStringList({"A.txt", "b.bin", "link-to-b"}));
    QVERIFY(files->FileName().isEmpty());
    QVERIFY(files->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(fixture.Text("Text1").isEmpty());
    // The path from the root down, then the folder's own subfolders.
    QCOMPARE(fixture.DirectoryEntries(), PathEntries(folder) << "link-to-sub"
                                                             << "sub");
    QCOMPARE(dirs->currentItem()->text(), folder.section('/', -1));
  }

  void NamesAreSortedAsAFileManagerSortsThem_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("case does not count") << QStringList({"b.txt", "C.txt", "a.txt", "B.txt"})
                                         << QStringList({"a.txt", "B.txt", "b.txt", "C.txt"});
    QTest::newRow("numbers by their value") << QStringList({"file10.bin", "File2.bin", "file1.bin", "file02.bin"})
                                            << QStringList({"file1.bin", "file02.bin", "File2.bin", "file10.bin"});
    QTest::newRow("punctuation, digits, letters")
        << QStringList({"a", "9", "10", "_x"}) << QStringList({"_x", "9", "10", "a"});
    QTest::newRow("accents after the plain letter") << QStringList({"\u00e9t\u00e9", "f", "ete", "\u00c9cole", "e"})
                                                    << QStringList({"e", "\u00c9cole", "ete", "\u00e9t\u00e9", "f"});
    QTest::newRow("a long number") << QStringList({"v99999999999999999999", "v100000000000000000000", "v3"})
                                   << QStringList({"v3", "v99999999999999999999", "v100000000000000000000"});
  }
  void NamesAreSortedAsAFileManagerSortsThem() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    std::vector<std::string> bytes;
    for (const QString& name : names) bytes.push_back(name.toStdString());
    window::SortNames(bytes);
    QStringList result;
    for (const std::string& name : bytes) result << QString::fromStdString(name);
    QCOMPARE(result, sorted);
  }

  void AClickOrAnArrowKeyPutsTheBareNameIntoText1() {
    WindowFixture fixture;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) fixture.WriteFile(name, 1);
    fixture.Start();
    auto* text1 = fixture.Find<QLineEdit>("Text1");
    QTest::keyClicks(text1, "typed by the user");

    fixture.ClickFile("b.bin");
    QCOMPARE(text1->text(), QStringLiteral("b.bin"));

    auto* files = fixture.Find<window::FileList>("File1");
    QTest::keyClick(files, Qt::Key_Down);
    QCOMPARE(text1->text(), QStringLiteral("c.bin"));
    QTest::keyClick(files, Qt::Key_Up);
    QTest::keyClick(files, Qt::Key_Up);
    QCOMPARE(text1->text(), QStringLiteral("a.bin"));

    // A click on the file already selected replaces a name typed since.
    text1->setText("typed again");
    fixture.ClickFile("a.bin");
    QCOMPARE(text1->text(), QStringLiteral("a.bin"));
  }

  void TabbingIntoTheFileListSelectsNothing() {
    WindowFixture fixture;
    fixture.WriteFile("a.bin", 1);
    fixture.Start();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("File1"));
    QVERIFY(fixture.Text("Text1").isEmpty());
  }

  void OpeningAFolderMovesTheFileListAndKeepsText1() {
    WindowFixture fixture;
    fixture.WriteFile("x.bin", 100);
    QVERIFY(QDir(fixture.dir.path()).mkdir("sub"));
    fixture.WriteFile("sub/x.bin", 200);
    fixture.WriteFile("sub/y.bin", 1);
    fixture.Start();
    fixture.ClickFile("x.bin");

    fixture.OpenDirectory("sub");

    const QString sub = QDir::cleanPath(fixture.Path("sub"));
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), sub);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), sub);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"x.bin", "y.bin"}));
    QVERIFY(fixture.Find<window::FileList>("File1")->FileName().isEmpty());
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("x.bin"));
    QCOMPARE(fixture.DirectoryEntries(), PathEntries(sub));

    // A command joins the new folder with the old name.
    MessageAnswerer answerer;
    QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(fixture.Text("Text3"), QStringLiteral("200"));

    // Opening an entry above goes back up.
    fixture.OpenDirectory(QDir(fixture.dir.path()).dirName());
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), QDir::cleanPath(fixture.dir.path()));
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
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(sub).center());
    QCOMPARE(dirs->currentItem(), sub);
    QTest::keyClick(dirs, Qt::Key_Up);
    QTest::keyClick(dirs, Qt::Key_Down);
    QCOMPARE(dirs->Path(), folder);
    QCOMPARE(files->Path(), folder);
    QCOMPARE(files->Names(), QStringList({"x.bin"}));

    QTest::keyClick(dirs, Qt::Key_Return);
    QCOMPARE(dirs->Path(), folder + "/sub");
    QCOMPARE(files->Path(), folder + "/sub");
    fixture.WaitForLists();
    QCOMPARE(fixture.DirectoryEntries(), PathEntries(folder + "/sub"));
  }

  void ATypedHiddenNameIsUsedWithTheFileListsFolder() {
    WindowFixture fixture;
    fixture.WriteFile(".secret", 50);
    fixture.Start();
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
    QVERIFY(QDir(fixture.dir.path()).rmdir("gone"));
    const QStringList entries = fixture.DirectoryEntries();
    MessageAnswerer answerer;

    fixture.OpenDirectory("gone");

    const QString gone = QDir::cleanPath(fixture.Path("gone"));
    QCOMPARE(answerer.Texts(),
             QStringList({QStringLiteral("The folder \"%1\" cannot be read: No such file or directory.").arg(gone)}));
    QCOMPARE(answerer.messages.front().caption, QStringLiteral("WAV Header"));
    const QString folder = QDir::cleanPath(fixture.dir.path());
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), folder);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), folder);
    QCOMPARE(fixture.DirectoryEntries(), entries);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"x.bin"}));
  }

  void AFolderThatVanishedBeforeTheRefillAfterACommandIsReported() {
    WindowFixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkdir("sub"));
    fixture.WriteFile("sub/x.bin", 1);
    fixture.Start(fixture.Path("sub"));
    fixture.ClickFile("x.bin");
    QVERIFY(QDir(fixture.Path("sub")).removeRecursively());
    MessageAnswerer answerer;

    QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);

    QCOMPARE(answerer.messages.size(), std::size_t{2});
    QCOMPARE(answerer.messages[0].text, QStringLiteral("No input file selected!"));
    QVERIFY2(answerer.messages[1].text.contains(QDir::cleanPath(fixture.Path("sub"))),
             qPrintable(answerer.messages[1].text));
    QVERIFY(answerer.messages[1].text.endsWith("No such file or directory."));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Names(), QStringList({"x.bin"}));
  }

  void AFolderThatMayNotBeReadIsReported() {
    if (::geteuid() == 0) QSKIP("root reads every folder; the vanished-folder tests cover the report");
    WindowFixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkdir("locked"));
    QVERIFY(::chmod(qPrintable(fixture.Path("locked")), 0) == 0);
    fixture.Start();
    MessageAnswerer answerer;
    fixture.OpenDirectory("locked");
    QCOMPARE(answerer.messages.size(), std::size_t{1});
    QVERIFY(answerer.messages.front().text.endsWith("Permission denied."));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), QDir::cleanPath(fixture.dir.path()));
    ::chmod(qPrintable(fixture.Path("locked")), 0700);
  }

  void AProgramFolderAtTheRootOpensTheRoot() {
    WindowFixture fixture;
    fixture.Start("/");
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), QStringLiteral("/"));
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), QStringLiteral("/"));
    QCOMPARE(fixture.DirectoryEntries().front(), QStringLiteral("/"));
  }

  void TheDriveListOffersRealVolumesRootFirst() {
    window::DriveList drives;
    QVERIFY(drives.count() >= 1);
    QCOMPARE(drives.itemData(0).toString(), QStringLiteral("/"));
    for (int i = 0; i < drives.count(); ++i) {
      const QString path = drives.itemData(i).toString();
      QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
      QVERIFY2(!path.startsWith("/proc") && !path.startsWith("/sys") && !path.startsWith("/dev"), qPrintable(path));
      QVERIFY(drives.itemText(i).startsWith(path));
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
    QTest::newRow("other drives do not count") << QStringList({"/media/usb/a", "/home"}) << "/media/usb"
                                               << "/media/usb/a";
    QTest::newRow("deepest mount wins") << QStringList({"/media/usb/a"}) << "/"
                                        << "/";
    QTest::newRow("a prefix of a name is no mount") << QStringList({"/media/usb2"}) << "/"
                                                    << "/media/usb2";
  }
  void EachDriveKeepsTheFolderLastOpenedOnIt() {
    QFETCH(QStringList, opened);
    QFETCH(QString, drive);
    QFETCH(QString, expected);
    // Folders that exist, so that none is dropped for having vanished.
    QTemporaryDir root;
    auto real = [&](const QString& path) { return path == "/" ? root.path() : root.path() + path; };
    for (const QString& path : opened) QVERIFY(QDir().mkpath(real(path)));
    QVERIFY(QDir().mkpath(real("/media/usb")));
    window::DriveDirectories directories({real("/"), real("/media/usb")});
    for (const QString& path : opened) directories.Remember(real(path));
    QCOMPARE(directories.CurrentDirectory(real(drive)), real(expected));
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
      if (folder.startsWith(path == "/" ? path : path + '/'))
        home = path.size() > drives->itemData(home).toString().size() ? i : home;
    }
    const int other = home == 0 ? 1 : 0;
    MessageAnswerer answerer;
    drives->setCurrentIndex(other);
    QVERIFY(fixture.Find<window::DirList>("Dir1")->Path().startsWith(drives->itemData(other).toString()));
    drives->setCurrentIndex(home);
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), folder);
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), folder);
  }
};

WAVHEADER_GUI_TEST_MAIN(FileSelectionTest)
#include "file_selection_test.moc"
