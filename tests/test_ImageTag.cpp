// SPDX-License-Identifier: MIT
#include <compose/ImageTag.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace compose;

// The slots check the text of an img tag, the attributes put into it and the helpers that derive
// names, paths and sizes from a chosen file. Table slots supply rows of input and expected text,
// and the slot of the same base name runs once for each row. The tag test feeds the builder with
// the output of the attribute helpers, so it covers how their pieces join as well. Tests that need
// real files create them through writeFile() in dir_, one temporary folder shared by the whole
// run.
class TestImageTag : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by name: imageTag_data() fills the rows, then imageTag()
    // runs once for each. Renaming one of the two without the other leaves QFETCH with no column
    // to read.
    void imageTag_data();
    void imageTag();
    void emptySourceBuildsNothing();
    void spacingAttribute_data();
    void spacingAttribute();
    void altAttribute_data();
    void altAttribute();
    void fileNameOf_data();
    void fileNameOf();
    void tagPathKeepsLinuxNames_data();
    void tagPathKeepsLinuxNames();
    void fileSizeOf();
    void fileSizeOfUnreadableFile();
    void fileSizeAtFiveGibibytes();
    void sizeAltText_data();
    void sizeAltText();
    void browseAltText_data();
    void browseAltText();

private:
    // The folder lives as long as the test object, so a file written by one slot is still there
    // for the later ones. The names gone.gif and missing.gif must therefore not be written by any
    // slot, as tests rely on their absence.
    QTemporaryDir dir_;
    QString writeFile(const QString& name, qint64 size);
};

// Linux file names and modes: a name may hold a backslash, and a file may have no permission at
// all. Windows has neither (its backslash is a folder separator).
static bool linuxFiles() {
    // Asked at run time, while the Q_OS_WIN blocks in the tables are settled at compile time.
    // Kernels other than Linux also answer false, so the tests that depend on it are skipped
    // there.
    return QSysInfo::kernelType() == QLatin1String("linux");
}

// Fills a file of exactly size bytes with 'x' and returns its full path. An empty string means the
// file could not be opened, and callers test for it before they use the path.
QString TestImageTag::writeFile(const QString& name, qint64 size) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    // WriteOnly truncates, so several rows may write cat.gif again and still find 5120 bytes, not
    // a growing file.
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The whole content is built in memory and its length narrowed to int, which suits the few
    // thousand bytes used here. The 5 GiB test resizes a sparse file instead.
    f.write(QByteArray(int(size), 'x'));
    return path;
}

// The rows hold ticks and plain alt text, not finished attributes; imageTag() converts them first.
// The expected tags fix the order src, hspace, vspace, border, alt and show that an unticked box
// or an empty alt leaves no trace.
void TestImageTag::imageTag_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("hspace");
    QTest::addColumn<bool>("vspace");
    QTest::addColumn<bool>("border");
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("tag");

    QTest::newRow("source only") << "cat.gif" << false << false << false << ""
                                 << R"(<img src="cat.gif">)";
    QTest::newRow("hspace border alt")
        << "C:/pics/cat.gif" << true << false << true << "5120Byte"
        << R"(<img src="C:/pics/cat.gif" hspace="1" border="1" alt="5120Byte">)";
    QTest::newRow("all attributes")
        << "a.png" << true << true << true << "a.png"
        << R"(<img src="a.png" hspace="1" vspace="1" border="1" alt="a.png">)";
    QTest::newRow("vspace only") << "a.png" << false << true << false << ""
                                 << R"(<img src="a.png" vspace="1">)";
    QTest::newRow("alt only") << "a.png" << false << false << false << "猫"
                              << R"(<img src="a.png" alt="猫">)";
    QTest::newRow("web address") << "http://example.com/a.jpg" << false << false << false << ""
                                 << R"(<img src="http://example.com/a.jpg">)";
    QTest::newRow("quote in source") << R"(a"b.gif)" << false << false << false << ""
                                     << R"(<img src="a"b.gif">)";
    QTest::newRow("quote in alt") << "a.gif" << false << false << false << R"(say "hi")"
                                  << R"(<img src="a.gif" alt="say "hi"">)";
    // Blanks at both ends of the source and of the alt text must come through untrimmed. In the
    // raw string each backslash is one character, and it is expected back as a backslash, not as a
    // slash.
    QTest::newRow("spaces and backslashes kept")
        << R"( C:\My Pictures\猫.gif )" << false << false << false << " x "
        << R"(<img src=" C:\My Pictures\猫.gif " alt=" x ">)";
    QTest::newRow("markup in source") << "<b>&amp;" << false << false << false << ""
                                      << R"(<img src="<b>&amp;">)";
}

void TestImageTag::imageTag() {
    QFETCH(QString, source);
    QFETCH(bool, hspace);
    QFETCH(bool, vspace);
    QFETCH(bool, border);
    QFETCH(QString, alt);
    QFETCH(QString, tag);
    ImageTagInput in;
    in.source = source;
    // The helper's result brings its own leading blank, as in ` hspace="1"`, or is empty. The
    // builder can thus set the pieces side by side without deciding where separators go.
    in.hspace = compose::spacingAttribute(QStringLiteral("hspace"), hspace);
    in.vspace = compose::spacingAttribute(QStringLiteral("vspace"), vspace);
    in.border = compose::spacingAttribute(QStringLiteral("border"), border);
    in.alt = compose::altAttribute(alt);
    const auto built = compose::imageTag(in);
    // The check must come before the dereference below: reading an empty optional is undefined,
    // and QVERIFY leaves the slot on failure.
    QVERIFY(built.has_value());
    QCOMPARE(*built, tag);
}

// The attributes are filled while the source keeps its default, so the result shows that the
// source alone decides whether there is a tag.
void TestImageTag::emptySourceBuildsNothing() {
    ImageTagInput in;
    in.hspace = compose::spacingAttribute(QStringLiteral("hspace"), true);
    in.alt = compose::altAttribute(QStringLiteral("x"));
    QVERIFY(!compose::imageTag(in).has_value());
    // A source of one space is not empty: it builds a tag.
    in.source = QStringLiteral(" ");
    // value_or() turns a result with no tag into an empty string, which fails the comparison with
    // a readable message instead of reading an empty optional.
    QCOMPARE(compose::imageTag(in).value_or(QString()),
             QStringLiteral(R"(<img src=" " hspace="1" alt="x">)"));
}

void TestImageTag::spacingAttribute_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("text");

    QTest::newRow("hspace ticked") << "hspace" << true << R"( hspace="1")";
    QTest::newRow("vspace ticked") << "vspace" << true << R"( vspace="1")";
    QTest::newRow("border ticked") << "border" << true << R"( border="1")";
    QTest::newRow("hspace unticked") << "hspace" << false << "";
    QTest::newRow("border unticked") << "border" << false << "";
}

void TestImageTag::spacingAttribute() {
    QFETCH(QString, name);
    QFETCH(bool, ticked);
    QFETCH(QString, text);
    const QString got = compose::spacingAttribute(name, ticked);
    QCOMPARE(got, text);
    // The three names used have six letters each: one blank, six letters and the four characters
    // `="1"` make 11. A row with a name of another length would need another number here.
    if (ticked)
        QCOMPARE(got.size(), 11);
}

// Empty text must give no attribute at all, not `alt=""`, while a single blank counts as text and
// is written out.
void TestImageTag::altAttribute_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("attribute");

    QTest::newRow("empty writes nothing") << ""
                                          << "";
    QTest::newRow("size") << "5120Byte"
                          << R"( alt="5120Byte")";
    QTest::newRow("space only") << " "
                                << R"( alt=" ")";
    QTest::newRow("quote unescaped") << R"(a"b)"
                                     << R"( alt="a"b")";
    QTest::newRow("japanese") << "ねこ"
                              << R"( alt="ねこ")";
}

void TestImageTag::altAttribute() {
    QFETCH(QString, text);
    QFETCH(QString, attribute);
    QCOMPARE(compose::altAttribute(text), attribute);
}

// The name is what follows the last slash. A path that ends in a slash, or an empty one, therefore
// gives an empty name, and a leading dot belongs to the name.
void TestImageTag::fileNameOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("absolute") << "/home/me/pics/cat.gif"
                              << "cat.gif";
    QTest::newRow("bare name") << "cat.gif"
                               << "cat.gif";
    QTest::newRow("relative") << "pics/cat.gif"
                              << "cat.gif";
    QTest::newRow("hidden file") << "/home/me/.cat.gif"
                                 << ".cat.gif";
    QTest::newRow("spaces in folder") << "/home/me/My Pictures/cat.gif"
                                      << "cat.gif";
    // In code page 932 the second byte of both 表 and ソ is 5C, the code of the backslash. A search
    // through bytes instead of characters could cut this name in the middle.
    QTest::newRow("japanese") << "/home/me/写真/表ソ.gif"
                              << "表ソ.gif";
#ifndef Q_OS_WIN
    // These rows are compiled only off Windows, where a backslash or a colon is an ordinary
    // character in a file name. The last of them has no slash, so the whole text is the name.
    QTest::newRow("backslash is part of the name") << R"(/tmp/a\b.gif)"
                                                   << R"(a\b.gif)";
    QTest::newRow("colon is part of the name") << "/tmp/C:cat.gif"
                                               << "C:cat.gif";
    QTest::newRow("windows-looking name") << R"(C:\pics\cat.gif)"
                                          << R"(C:\pics\cat.gif)";
#endif
    QTest::newRow("folder only") << "/home/me/"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestImageTag::fileNameOf() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(compose::fileNameOf(path), name);
}

void TestImageTag::tagPathKeepsLinuxNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tagPath");

    QTest::newRow("plain") << "/home/me/cat.gif"
                           << "/home/me/cat.gif";
    QTest::newRow("spaces") << "/home/me/My Pictures/cat.gif"
                            << "/home/me/My Pictures/cat.gif";
#ifndef Q_OS_WIN
    // Off Windows the path must pass through unchanged, since turning the backslash into a slash
    // would name another file. The Windows branch expects that very change.
    QTest::newRow("backslash kept") << R"(/tmp/a\b.gif)"
                                    << R"(/tmp/a\b.gif)";
    QTest::newRow("colon kept") << "/tmp/C:cat.gif"
                                << "/tmp/C:cat.gif";
    QTest::newRow("double-byte kept") << R"(/tmp/表\ソ.gif)"
                                      << R"(/tmp/表\ソ.gif)";
#else
    QTest::newRow("backslashes turned") << R"(D:\photos\2000\cat.gif)"
                                        << "D:/photos/2000/cat.gif";
#endif
}

void TestImageTag::tagPathKeepsLinuxNames() {
    QFETCH(QString, path);
    QFETCH(QString, tagPath);
    QCOMPARE(compose::tagPathOf(path), tagPath);
}

void TestImageTag::fileSizeOf() {
    QVERIFY(dir_.isValid());
    const QString plain = writeFile(QStringLiteral("cat.gif"), 5120);
    const QString hidden = writeFile(QStringLiteral(".hidden.gif"), 77);
    const QString empty = writeFile(QStringLiteral("empty.gif"), 0);
    // An empty path from writeFile() means the file was not made; stopping here keeps that from
    // looking like a wrong size below.
    QVERIFY(!plain.isEmpty() && !hidden.isEmpty() && !empty.isEmpty());

    QCOMPARE(compose::fileSizeOf(plain), std::optional<qint64>(5120));
    QCOMPARE(compose::fileSizeOf(hidden), std::optional<qint64>(77));
    // A file of no bytes has the size 0, which differs from nullopt. The three checks after it
    // expect nullopt for an absent file, for a folder and for an empty path.
    QCOMPARE(compose::fileSizeOf(empty), std::optional<qint64>(0));
    QCOMPARE(compose::fileSizeOf(dir_.filePath(QStringLiteral("missing.gif"))), std::nullopt);
    QCOMPARE(compose::fileSizeOf(dir_.path()), std::nullopt);
    QCOMPARE(compose::fileSizeOf(QString()), std::nullopt);
}

// Attributes do not hide a file: one that cannot be read still has its size.
void TestImageTag::fileSizeOfUnreadableFile() {
    if (!linuxFiles())
        QSKIP("a file without any permission is a Linux one");
    QVERIFY(dir_.isValid());
    const QString locked = writeFile(QStringLiteral("locked.gif"), 300);
    QVERIFY(!locked.isEmpty());
    // An empty set of flags removes every permission. The size comes from the folder's side of
    // things and needs no right to read the file, so it must still be 300.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QCOMPARE(compose::fileSizeOf(locked), std::optional<qint64>(300));
}

void TestImageTag::fileSizeAtFiveGibibytes() {
    // A sparse file: its size is the true 64-bit size, not the low 32 bits.
    const QString path = dir_.filePath(QStringLiteral("huge.png"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The sum is 5368709127, whose low 32 bits are 1073741831. A size that passed through a 32-bit
    // type would show up as that second number.
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 7;
    // resize() only sets the length, so no 5 GiB are written. A file system that refuses such a
    // length is a reason to skip, not a failure.
    if (!f.resize(size))
        QSKIP("this file system cannot hold a sparse file of 5 GiB");
    f.close();
    QCOMPARE(compose::fileSizeOf(path), std::optional<qint64>(size));
    QCOMPARE(compose::browseAltText(AltFileSize, path), QStringLiteral("5368709127Byte"));
    QFile::remove(path);
}

// The last two rows lie just past the limits of 32-bit types: 2147483648 is one more than the
// largest int, and 4294967297 cut to 32 bits would print as 1.
void TestImageTag::sizeAltText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0Byte";
    QTest::newRow("5120") << qint64(5120) << "5120Byte";
    QTest::newRow("no separators") << qint64(1234567) << "1234567Byte";
    QTest::newRow("2 GiB") << qint64(2147483648LL) << "2147483648Byte";
    QTest::newRow("4 GiB plus one") << qint64(4294967297LL) << "4294967297Byte";
}

void TestImageTag::sizeAltText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(compose::sizeAltText(bytes), text);
}

// The choice is passed as an int so that -1, no button chosen, can be a row too. The size needs an
// existing file and gives empty text without one, while the name is taken from the path alone.
void TestImageTag::browseAltText_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("alt");

    QTest::newRow("no choice") << -1 << "cat.gif" << true << "";
    QTest::newRow("left empty") << int(AltEmpty) << "cat.gif" << true << "";
    QTest::newRow("file size") << int(AltFileSize) << "cat.gif" << true << "5120Byte";
    QTest::newRow("size of hidden file") << int(AltFileSize) << ".cat.gif" << true << "5120Byte";
    QTest::newRow("size of missing file") << int(AltFileSize) << "gone.gif" << false << "";
    QTest::newRow("file name") << int(AltFileName) << "cat.gif" << true << "cat.gif";
    QTest::newRow("file name of missing file")
        << int(AltFileName) << "gone.gif" << false << "gone.gif";
    QTest::newRow("file name with backslash")
        << int(AltFileName) << R"(a\b.gif)" << true << R"(a\b.gif)";
}

void TestImageTag::browseAltText() {
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QString, alt);
    if (name.contains(QLatin1Char('\\')) && !linuxFiles())
        QSKIP("a backslash in a file name is a Linux one");
    QString path = dir_.filePath(name);
    // The comparison does two jobs: it creates the file and fails the row if writeFile() returned
    // an empty path.
    if (exists)
        QCOMPARE(writeFile(name, 5120), path);
    QCOMPARE(compose::browseAltText(choice, path), alt);
}

// The guiless main starts a core application, so no display is needed. The moc file is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImageTag)
#include "test_ImageTag.moc"
