#include "base/FileRemoval.h"

#include <QFile>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirectoryCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// "*" and "?" are the only wildcards; every other character, "[" and "\" included, stands for
// itself. Matched by code point, so "?" takes one character of a name, not one byte of it.
bool matchesMask(const QList<uint> &pattern, const QList<uint> &name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1; // the last "*" seen, retried with one more character when a match fails
    qsizetype starTook = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starTook = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++starTook;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A link whose target can't be reached counts as no folder: the link itself is removed.
bool isFolderOrLinkToFolder(DIR *dir, const dirent *entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    struct stat target {};
    return ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

FileRemover::~FileRemover() = default;

bool FileRemover::remove(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool DeleteFiles(const QString &mask)
{
    FileRemover remover;
    return DeleteFiles(mask, remover);
}

bool DeleteFiles(const QString &mask, FileRemover &remover)
{
    const qsizetype lastSeparator = mask.lastIndexOf(QLatin1Char('/'));
    const QString folder = mask.left(lastSeparator + 1);
    const QList<uint> pattern = mask.mid(lastSeparator + 1).toUcs4();

    const Directory dir(
        ::opendir(folder.isEmpty() ? "." : QFile::encodeName(folder).constData()));
    if (!dir)
        return false;

    bool matched = false;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!matchesMask(pattern, name.toUcs4()))
            continue;
        // "." and ".." match "*" like any name: they make the result true, as a folder does.
        matched = true;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (isFolderOrLinkToFolder(dir.get(), entry))
            continue;
        if (!remover.remove(folder + name))
            return false;
    }
    return matched;
}
