// What a crash would lose, kept on disk: the codes and the strip's pages come back as they were
// kept, the list only ever names whole page files, and a discarded copy goes to the review folder.
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "support/FileBytes.h"
#include "support/ImagingSamples.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnv.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <future>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList pageFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("page-*.bmp")}, QDir::Files, QDir::Name);
}

// The list's records that start with word, each without the check that ends its line.
QStringList listLines(const QString &folder, const QString &word)
{
    QStringList records;
    for (const QString &line : QString::fromUtf8(ReadFileBytes(folder + "/held.txt")).split('\n')) {
        if (line.startsWith(word + ' '))
            records.append(line.chopped(9));
    }
    return records;
}

// The page files with their inode numbers: a file written again gets another.
std::map<QString, ino_t> pageInodes(const QString &folder)
{
    std::map<QString, ino_t> inodes;
    for (const QString &file : pageFiles(folder)) {
        struct stat info {};
        if (stat(QFile::encodeName(folder + '/' + file).constData(), &info) == 0)
            inodes[file] = info.st_ino;
    }
    return inodes;
}

// The page files of a folder with their bytes.
std::map<QString, QByteArray> pageBytes(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &file : pageFiles(folder))
        files[file] = ReadFileBytes(folder + '/' + file);
    return files;
}

// The strip as the window restores it.
std::unique_ptr<StripPages> stripOf(const RecoveryStore::Contents &contents)
{
    auto strip = std::make_unique<StripPages>();
    for (size_t i = 0; i < contents.pages.size(); ++i)
        strip->appendImage(contents.pages[i], contents.keys[i]);
    return strip;
}

const QDateTime kNow(QDate(2026, 3, 5), QTime(8, 9, 10));

struct RecoveryStoreTest : ::testing::Test
{
    QTemporaryDir dir;
    QString folder;
    StripPages pages;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("state/quorvel"));
    }
    QString review() const { return dir.filePath(QStringLiteral("export/review")); }
    // Where load(review(), kNow) sets aside what it can't offer.
    QString setAside() const { return review() + QStringLiteral("/held-20260305-080910"); }
};

TEST_F(RecoveryStoreTest, CodesAndPagesComeBackAsKeptInAnOwnerOnlyFolder)
{
    const QImage colour = PatternImage(31, 17, QImage::Format_RGB888);
    const QImage mono = PatternImage(40, 9, QImage::Format_Mono);
    pages.appendImage(colour);
    pages.appendImage(mono);
    RecoveryStore held(folder);
    held.keep({"TK-1", "TK 2 ไทย", "TK-3"}, 1, pages);
    // Owner bits only: nothing for the group or others.
    const int ownerGroupOther = 0x7077;
    EXPECT_EQ(int(QFileInfo(folder).permissions()) & ownerGroupOther, 0x7000);

    // Another run reads it: the codes, how many were exported, the pages at their own depth.
    const RecoveryStore::Contents back = RecoveryStore(folder).load();
    EXPECT_EQ(back.codes, (QStringList{"TK-1", "TK 2 ไทย", "TK-3"}));
    EXPECT_EQ(back.exported, 1);
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0], colour);
    EXPECT_EQ(back.pages[1].format(), QImage::Format_Mono);
    EXPECT_EQ(back.pages[1].convertToFormat(QImage::Format_RGB32), mono.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(back.nothingToLose());
}

TEST_F(RecoveryStoreTest, UnchangedPagesKeepTheirFilesAndDroppedOnesGo)
{
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    pages.appendImage(PatternImage(21, 10, QImage::Format_RGB888));
    RecoveryStore held(folder);
    held.keep({}, 0, pages);
    const QStringList first = pageFiles(folder);
    ASSERT_EQ(first.size(), 2);

    pages.removeImage(0);
    pages.appendImage(PatternImage(22, 10, QImage::Format_RGB888));
    held.keep({"A"}, 0, pages);
    const QStringList second = pageFiles(folder);
    ASSERT_EQ(second.size(), 2);
    EXPECT_TRUE(second.contains(first[1]));   // the page that stayed kept its file
    EXPECT_FALSE(second.contains(first[0]));  // the removed page's file went

    // A run that restored them writes no page again, only the list.
    RecoveryStore again(folder);
    const RecoveryStore::Contents back = again.load();
    again.keep(back.codes, back.exported, *stripOf(back));
    EXPECT_EQ(pageFiles(folder), second);

    again.clear();
    EXPECT_TRUE(pageFiles(folder).isEmpty());
    EXPECT_TRUE(RecoveryStore(folder).load().isEmpty());
}

// A kill between a page's file and the list leaves a file the list does not name: it is not
// offered, and it is set aside in the review folder, not removed; the next keep leaves it there.
TEST_F(RecoveryStoreTest, AKillBeforeTheListIsWrittenLeavesTheLastListAndSetsTheNewFileAside)
{
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    RecoveryStore held(folder);
    held.keep({"KEPT"}, 0, pages);
    const QByteArray unnamed = BmpWriter::Encode(PatternImage(5, 5, QImage::Format_RGB888));
    ASSERT_TRUE(WriteFileBytes(folder + "/page-1-99.bmp", unnamed));

    RecoveryStore again(folder);
    const RecoveryStore::Contents back = again.load(review(), kNow);
    EXPECT_EQ(back.codes, QStringList{"KEPT"});
    EXPECT_EQ(back.pages.size(), 1u);
    EXPECT_EQ(ReadFileBytes(setAside() + "/page-1-99.bmp"), unnamed);
    EXPECT_TRUE(back.notes.join(' ').contains("page-1-99.bmp")) << back.notes.join('\n').toStdString();
    again.keep(back.codes, back.exported, *stripOf(back));
    EXPECT_EQ(pageFiles(folder).size(), 1);
    EXPECT_EQ(ReadFileBytes(setAside() + "/page-1-99.bmp"), unnamed);
}

// A list that is empty, not a list, cut short or damaged: only its whole records are offered,
// the list goes to the review folder as it was, and every page file is either offered or set
// aside there, byte for byte. A line naming a file outside the store is never followed.
struct DamagedListCase
{
    const char *name;
    std::function<QByteArray(const QByteArray &whole)> damage;
    QStringList codes; // offered
    size_t pages;      // offered
};

void PrintTo(const DamagedListCase &row, std::ostream *out)
{
    *out << row.name;
}

const DamagedListCase kDamagedLists[] = {
    {"Empty", [](const QByteArray &) { return QByteArray(); }, {}, 0},
    {"NotAList", [](const QByteArray &) { return QByteArray("something else\ncode X\n"); }, {}, 0},
    {"CutInTheMiddleOfACode",
     [](const QByteArray &whole) { return whole.left(whole.indexOf("code A-0008") + int(qstrlen("code A-000"))); },
     {"A-0007"}, 0},
    {"CutBeforeItsEnd", [](const QByteArray &whole) { return whole.left(whole.indexOf("\nend ") + 1); },
     {"A-0007", "A-0008"}, 2},
    {"ACodeChanged", [](const QByteArray &whole) { return QByteArray(whole).replace("A-0008", "A-0009"); },
     {"A-0007"}, 0},
    {"EarlierFormCut", [](const QByteArray &) { return QByteArray("quorvel-held 1\nexported 0\ncode A-0007\ncode A-000"); },
     {"A-0007"}, 0},
    // A record line taken out whole, its check intact: the end's count tells.
    {"ARecordLineTakenOut",
     [](const QByteArray &whole) {
         const qsizetype from = whole.indexOf("code A-0008");
         return whole.left(from) + whole.mid(whole.indexOf('\n', from) + 1);
     },
     {"A-0007"}, 2},
    // Only a page of the store's own folder is a page: a name with a folder in it is not.
    {"EarlierFormNamingAPageInASubfolder",
     [](const QByteArray &) {
         return QByteArray("quorvel-held 1\nexported 0\ncode A-0007\npage sub/page-1-2.bmp\ncode A-0008\n");
     },
     {"A-0007"}, 0},
    {"EarlierFormNamingAFileOutside",
     [](const QByteArray &) {
         return QByteArray("quorvel-held 1\nexported 0\ncode A-0007\npage ../../outside.bmp\ncode A-0008\n");
     },
     {"A-0007"}, 0},
};

class DamagedListTest : public RecoveryStoreTest, public ::testing::WithParamInterface<DamagedListCase>
{
};

TEST_P(DamagedListTest, OffersOnlyWholeRecordsAndLosesNoFile)
{
    const DamagedListCase &row = GetParam();
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    pages.appendImage(PatternImage(21, 10, QImage::Format_RGB888));
    RecoveryStore(folder).keep({"A-0007", "A-0008"}, 0, pages);
    const std::map<QString, QByteArray> before = pageBytes(folder);
    ASSERT_EQ(before.size(), 2u);
    const QByteArray damaged = row.damage(ReadFileBytes(folder + "/held.txt"));
    ASSERT_TRUE(WriteFileBytes(folder + "/held.txt", damaged));
    const QByteArray outside = BmpWriter::Encode(PatternImage(7, 7, QImage::Format_RGB888));
    ASSERT_TRUE(WriteFileBytes(dir.filePath("outside.bmp"), outside));

    RecoveryStore store(folder);
    const RecoveryStore::Contents back = store.load(review(), kNow);
    EXPECT_EQ(back.codes, row.codes);
    EXPECT_EQ(back.exported, 0);
    EXPECT_EQ(back.pages.size(), row.pages);
    EXPECT_TRUE(back.notes.join(' ').contains(setAside())) << back.notes.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(setAside() + "/held.txt"));
    EXPECT_EQ(ReadFileBytes(setAside() + "/held.txt"), damaged);

    // Restored as the window restores it: the store keeps what was offered, in the new form.
    store.keep(back.codes, back.exported, *stripOf(back));
    EXPECT_EQ(pageFiles(folder).size(), qsizetype(row.pages));
    std::map<QString, QByteArray> after = pageBytes(folder);
    after.merge(pageBytes(setAside()));
    EXPECT_EQ(after, before) << "every page file is in the store or set aside";
    EXPECT_EQ(ReadFileBytes(dir.filePath("outside.bmp")), outside);

    const RecoveryStore::Contents again = RecoveryStore(folder).load(review(), kNow.addSecs(1));
    EXPECT_EQ(again.codes, row.codes);
    EXPECT_EQ(again.pages.size(), row.pages);
    EXPECT_TRUE(again.notes.isEmpty()) << again.notes.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, DamagedListTest, ::testing::ValuesIn(kDamagedLists),
                         [](const auto &info) { return std::string(info.param.name); });

// The store's files as something else put them: a FIFO for the list or for a page, a page file
// gone, a list far too long to be one. The load ends at once (a FIFO is never waited on), offers
// what it can, and says what it found; a FIFO is set aside with the rest, a missing file is only
// named. A load that hangs is let go by the test (the FIFO is opened for writing) and fails.
struct StoreEdgeCase
{
    const char *name;
    std::function<void(const QString &folder, const QString &firstPage)> make;
    QStringList codes;
    size_t pages;
    const char *note; // in the notes
};

void PrintTo(const StoreEdgeCase &row, std::ostream *out)
{
    *out << row.name;
}

void MakeFifo(const QString &path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << std::strerror(errno);
}

const StoreEdgeCase kStoreEdges[] = {
    {"ListIsAFifo", [](const QString &folder, const QString &) { MakeFifo(folder + "/held.txt"); }, {}, 0,
     "not a regular file"},
    {"APageIsAFifo", [](const QString &folder, const QString &page) { MakeFifo(folder + '/' + page); }, {"E-1"}, 1,
     "not a regular file"},
    {"APageIsMissing", [](const QString &folder, const QString &page) { QFile::remove(folder + '/' + page); }, {"E-1"},
     1, "missing"},
    {"AListOfAQuarterGigabyte",
     [](const QString &folder, const QString &) {
         // Sparse: as long as 231 MB, without the disk or the memory for it.
         ASSERT_EQ(::truncate(QFile::encodeName(folder + "/held.txt").constData(), 231 * 1024 * 1024), 0);
     },
     {}, 0, "larger than"},
};

class StoreEdges : public RecoveryStoreTest, public ::testing::WithParamInterface<StoreEdgeCase>
{
};

TEST_P(StoreEdges, EndAtOnceAndOfferWhatCanBeOffered)
{
    const StoreEdgeCase &row = GetParam();
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    pages.appendImage(PatternImage(21, 10, QImage::Format_RGB888));
    RecoveryStore(folder).keep({"E-1"}, 0, pages);
    const QString firstPage = listLines(folder, QStringLiteral("page")).first().mid(5);
    row.make(folder, firstPage);

    RecoveryStore store(folder);
    auto loading = std::async(std::launch::async, [&] { return store.load(review(), kNow); });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Each open of a FIFO for writing lets one waiting read go on, with nothing to read.
        do {
            for (const QString &name : {QStringLiteral("held.txt"), firstPage}) {
                const int fifo = ::open(QFile::encodeName(folder + '/' + name).constData(), O_WRONLY | O_NONBLOCK);
                if (fifo >= 0)
                    ::close(fifo);
            }
        } while (loading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        FAIL() << "the load waited on a file of the store";
    }
    const RecoveryStore::Contents back = loading.get();
    EXPECT_EQ(back.codes, row.codes);
    EXPECT_EQ(back.pages.size(), row.pages);
    const QString notes = back.notes.join('\n');
    EXPECT_TRUE(notes.contains(QString::fromLatin1(row.note))) << notes.toStdString();
    EXPECT_FALSE(notes.contains(QStringLiteral("Left in the recovery store"))) << notes.toStdString();

    // Restored: the store goes on with what was offered, and loads clean the next time.
    store.keep(back.codes, back.exported, *stripOf(back));
    const RecoveryStore::Contents again = RecoveryStore(folder).load(review(), kNow.addSecs(1));
    EXPECT_EQ(again.codes, row.codes);
    EXPECT_EQ(again.pages.size(), row.pages);
    EXPECT_TRUE(again.notes.isEmpty()) << again.notes.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(RecoveryStore, StoreEdges, ::testing::ValuesIn(kStoreEdges),
                         [](const auto &info) { return std::string(info.param.name); });

// A page file the list names but that can't be read back: the other pages and the codes are
// offered, and the file is set aside as it is.
TEST_F(RecoveryStoreTest, APageFileThatCannotBeReadIsSetAsideNotDropped)
{
    const QImage second = PatternImage(21, 10, QImage::Format_RGB888);
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    pages.appendImage(second);
    RecoveryStore(folder).keep({"B-1"}, 0, pages);
    const QString broken = pageBytes(folder).begin()->first;
    ASSERT_TRUE(WriteFileBytes(folder + '/' + broken, "BM broken"));

    RecoveryStore store(folder);
    const RecoveryStore::Contents back = store.load(review(), kNow);
    EXPECT_EQ(back.codes, QStringList{"B-1"});
    ASSERT_EQ(back.pages.size(), 1u);
    EXPECT_EQ(back.pages[0], second);
    EXPECT_TRUE(back.notes.join(' ').contains(broken)) << back.notes.join('\n').toStdString();
    EXPECT_EQ(ReadFileBytes(setAside() + '/' + broken), "BM broken");
    store.keep(back.codes, back.exported, *stripOf(back));
    EXPECT_EQ(ReadFileBytes(setAside() + '/' + broken), "BM broken");
    EXPECT_EQ(pageFiles(folder).size(), 1);
}

// Where the review folder can't be written, what can't be offered stays in the store: the
// damaged list under a name the next keep does not write over, the page files as they are.
// A later start with a review folder sets them aside there.
TEST_F(RecoveryStoreTest, WithoutAWritableReviewFolderNothingLeavesTheStore)
{
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    RecoveryStore(folder).keep({"C-1"}, 0, pages);
    const std::map<QString, QByteArray> before = pageBytes(folder);
    ASSERT_TRUE(WriteFileBytes(folder + "/held.txt", "garbage"));
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(WriteFileBytes(blocked, "a file where an export folder should be"));

    RecoveryStore store(folder);
    const RecoveryStore::Contents back = store.load(blocked + "/review", kNow);
    EXPECT_TRUE(back.isEmpty());
    EXPECT_TRUE(back.notes.join(' ').contains(folder)) << back.notes.join('\n').toStdString();
    EXPECT_EQ(ReadFileBytes(folder + "/held-20260305-080910.txt"), "garbage");
    store.keep({}, 0, StripPages());
    EXPECT_EQ(pageBytes(folder), before);
    EXPECT_EQ(ReadFileBytes(folder + "/held-20260305-080910.txt"), "garbage");

    const RecoveryStore::Contents later = RecoveryStore(folder).load(review(), kNow);
    EXPECT_TRUE(later.isEmpty());
    EXPECT_EQ(ReadFileBytes(setAside() + "/held-20260305-080910.txt"), "garbage");
    EXPECT_EQ(pageBytes(setAside()), before);
    EXPECT_TRUE(pageFiles(folder).isEmpty());
}

// A list of the earlier form (no checks, no end) is read as it is and offered once; the next
// keep writes it in the new form, which reads back the same.
TEST_F(RecoveryStoreTest, AListOfTheEarlierFormIsReadAndWrittenAnewInTheNewForm)
{
    const QImage first = PatternImage(20, 10, QImage::Format_RGB888);
    const QImage ahead = PatternImage(23, 10, QImage::Format_RGB888);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFileBytes(folder + "/page-1700000000000-1.bmp", BmpWriter::Encode(first)));
    ASSERT_TRUE(WriteFileBytes(folder + "/page-1700000000000-2.bmp", BmpWriter::Encode(ahead)));
    ASSERT_TRUE(WriteFileBytes(folder + "/held.txt", "quorvel-held 1\nexported 1\ncode D-1\ncode D 2\n"
                                                    "page page-1700000000000-1.bmp\n"
                                                    "ahead page-1700000000000-2.bmp\n"));

    RecoveryStore store(folder);
    const RecoveryStore::Contents back = store.load(review(), kNow);
    EXPECT_EQ(back.codes, (QStringList{"D-1", "D 2"}));
    EXPECT_EQ(back.exported, 1);
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0], first);
    EXPECT_EQ(back.pages[1], ahead);
    EXPECT_TRUE(back.notes.isEmpty()) << back.notes.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(review()));

    store.keep(back.codes, back.exported, *stripOf(back));
    const QList<QByteArray> lines = ReadFileBytes(folder + "/held.txt").split('\n');
    EXPECT_EQ(lines.first(), "quorvel-held 2");
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("end 5 ")) << lines[lines.size() - 2].toStdString();
    const RecoveryStore::Contents again = RecoveryStore(folder).load(review(), kNow);
    EXPECT_EQ(again.codes, back.codes);
    EXPECT_EQ(again.exported, 1);
    EXPECT_EQ(again.pages.size(), 2u);
    EXPECT_TRUE(again.notes.isEmpty()) << again.notes.join('\n').toStdString();
}

// A store folder that is a symbolic link, or another account's folder: refused before anything
// is read, written or removed through it.
struct PlantedStoreCase
{
    const char *what;
    const char *reason;
    bool needsRoot;
    std::function<bool(const QString &store, const QString &victim)> plant;
};

void PrintTo(const PlantedStoreCase &row, std::ostream *out)
{
    *out << row.what;
}

const PlantedStoreCase kPlantedStores[] = {
    {"LinkToAnotherFolder", "symbolic link", false,
     [](const QString &store, const QString &victim) { return QFile::link(victim, store); }},
    {"FolderOfAnotherUser", "another user", true,
     [](const QString &store, const QString &victim) {
         const QByteArray path = QFile::encodeName(store);
         return QDir().rename(victim, store) && ::chown(path.constData(), 4242, 4242) == 0;
     }},
};

class PlantedStoreTest : public RecoveryStoreTest, public ::testing::WithParamInterface<PlantedStoreCase>
{
};

TEST_P(PlantedStoreTest, IsRefusedAndNothingInItIsTouched)
{
    const PlantedStoreCase &row = GetParam();
    if (row.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString victim = dir.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    const QByteArray theirPage = BmpWriter::Encode(PatternImage(6, 6, QImage::Format_RGB888));
    for (const char *name : {"page-1.bmp", "page-1-2.bmp"})
        ASSERT_TRUE(WriteFileBytes(victim + '/' + name, theirPage));
    ASSERT_TRUE(WriteFileBytes(victim + "/held.txt", "quorvel-held 1\nexported 0\ncode THEIRS\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0755), 0);
    ASSERT_TRUE(row.plant(folder, victim));
    const QString planted = QFileInfo(folder).isSymLink() ? victim : folder;
    const auto contentsOf = [&planted] {
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(planted).entryList(QDir::Files | QDir::Hidden))
            files[name] = ReadFileBytes(planted + '/' + name);
        return files;
    };
    const auto before = contentsOf();

    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    RecoveryStore store(folder);
    const std::function<void()> uses[] = {
        [&] { store.load(review(), kNow); },
        [&] { store.load(); },
        [&] { store.keep({"MINE"}, 0, pages); },
        [&] { store.clear(); },
        [&] { store.copyTo(review(), kNow); },
    };
    for (const auto &use : uses) {
        try {
            use();
            ADD_FAILURE() << "the planted store was accepted";
        } catch (const QuorvelError &error) {
            EXPECT_TRUE(error.message().contains(folder)) << error.what();
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(row.reason))) << error.what();
        }
    }
    EXPECT_EQ(contentsOf(), before);
    EXPECT_EQ(QFileInfo(planted).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    EXPECT_FALSE(QFileInfo::exists(review()));
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedStoreTest, ::testing::ValuesIn(kPlantedStores),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(RecoveryStoreTest, DiscardedWorkIsCopiedToTheReviewFolder)
{
    const QImage page = PatternImage(12, 8, QImage::Format_RGB888);
    pages.appendImage(page);
    RecoveryStore held(folder);
    held.keep({"OLD-1", "NEW-2"}, 1, pages);
    const QString review = dir.filePath(QStringLiteral("export/review"));
    const QString copy = held.copyTo(review, QDateTime(QDate(2026, 3, 5), QTime(8, 9, 10)));
    EXPECT_EQ(copy, review + "/held-20260305-080910");
    EXPECT_EQ(ReadFileBytes(copy + "/codes.txt"), QByteArray("OLD-1 (exported)\r\nNEW-2\r\n"));
    EXPECT_EQ(ReadFileBytes(copy + "/page-1.bmp"), BmpWriter::Encode(page));
}

class ReadAheadKept : public RecoveryStoreTest, public ::testing::WithParamInterface<int>
{
};

// The sheets read ahead are out of the feeder before they are pages: each is kept as "ahead", in
// the order they were scanned, they come back after the pages in that order, and when one enters
// the strip its file becomes the page's without a copy, no longer "ahead".
TEST_P(ReadAheadKept, AfterThePagesInOrderAndEachMovesIntoTheStripWithoutACopy)
{
    const int count = GetParam();
    const QImage page = PatternImage(20, 10, QImage::Format_RGB888);
    std::vector<QImage> sheets;
    std::vector<PageKey> keys;
    for (int i = 0; i < count; ++i) {
        sheets.push_back(PatternImage(23 + i, 10, QImage::Format_RGB888));
        keys.push_back(PageKey::New());
    }
    pages.appendImage(page);
    RecoveryStore held(folder);
    held.keep({"A"}, 0, pages);
    const QStringList pageLines = listLines(folder, "page");
    for (size_t i = 0; i < sheets.size(); ++i) {
        held.keepReadAhead(sheets[i], keys[i]);
        held.keep({"A"}, 0, pages);
    }
    const auto files = pageInodes(folder);
    ASSERT_EQ(files.size(), size_t(1 + count));
    const QStringList ahead = listLines(folder, "ahead");
    ASSERT_EQ(ahead.size(), count);
    QStringList aheadFiles;
    for (const QString &record : ahead) {
        aheadFiles.append(record.mid(6));
        EXPECT_TRUE(files.count(aheadFiles.back())) << record.toStdString();
    }
    EXPECT_EQ(listLines(folder, "page"), pageLines);
    std::vector<QImage> all{page};
    all.insert(all.end(), sheets.begin(), sheets.end());

    // A kill now: the next run offers the sheets where they would have gone, after the pages.
    EXPECT_EQ(RecoveryStore(folder).load().pages, all);

    // They enter the strip one by one (after the last page, as a release or Start Scan puts
    // them): each keeps its file, and a kill still offers every sheet once, in order.
    QStringList entered = pageLines;
    for (int i = 0; i < count; ++i) {
        pages.appendImage(sheets[size_t(i)], keys[size_t(i)]);
        held.keep({"A"}, 0, pages);
        entered.append("page " + aheadFiles[i]);
        EXPECT_EQ(pageInodes(folder), files) << i;
        EXPECT_EQ(listLines(folder, "page"), entered) << i;
        QStringList stillAhead;
        for (int j = i + 1; j < count; ++j)
            stillAhead.append("ahead " + aheadFiles[j]);
        EXPECT_EQ(listLines(folder, "ahead"), stillAhead) << i;
        EXPECT_EQ(RecoveryStore(folder).load().pages, all) << i;
    }

    // Now they are pages like the others: filed and gone from the strip, their files go too.
    for (int i = 0; i < count; ++i)
        pages.removeImage(1);
    held.keep({"A", "B"}, 0, pages);
    EXPECT_EQ(pageFiles(folder).size(), 1);
    for (const QString &file : aheadFiles)
        EXPECT_FALSE(pageFiles(folder).contains(file));
    EXPECT_TRUE(listLines(folder, "ahead").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(RecoveryStore, ReadAheadKept, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "OneSheet" : "TwoSheets"; });

TEST_F(RecoveryStoreTest, ClearForgetsASheetReadAhead)
{
    RecoveryStore held(folder);
    held.keepReadAhead(PatternImage(23, 10, QImage::Format_RGB888), PageKey::New());
    held.keep({}, 0, pages);
    ASSERT_EQ(RecoveryStore(folder).load().pages.size(), 1u);
    held.clear();
    held.keep({}, 0, pages);
    EXPECT_TRUE(pageFiles(folder).isEmpty());
    EXPECT_TRUE(listLines(folder, "ahead").isEmpty());
    EXPECT_TRUE(RecoveryStore(folder).load().isEmpty());
}

TEST(RecoveryStoreFolder, FollowsXdgStateHomeOrTheHomesLocalState)
{
    const ScopedEnv home("HOME", "/home/operator");
    {
        const ScopedEnv state("XDG_STATE_HOME", "/var/state-of-mine");
        EXPECT_EQ(RecoveryStore::DefaultFolder(), QStringLiteral("/var/state-of-mine/quorvel"));
    }
    for (const char *unusable : {"", "relative/state"}) {
        const ScopedEnv state("XDG_STATE_HOME", unusable);
        EXPECT_EQ(RecoveryStore::DefaultFolder(), QStringLiteral("/home/operator/.local/state/quorvel")) << unusable;
    }
}

} // namespace
