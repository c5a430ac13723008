#include "app/SettingsStore.h"

#include "base/QuorvelError.h"

#include <limits>
#include <optional>

const QString SettingsStore::sectionName = QStringLiteral("start_f");
const QString SettingsStore::formVersionKey = QStringLiteral("FormVersion");
const QString SettingsStore::patchExportKey = QStringLiteral("patch_export_Text");
const QString SettingsStore::dialogKey = QStringLiteral("dialog_Checked");
const QString SettingsStore::scanAutoFeedKey = QStringLiteral("scan_auto_feed_Checked");

namespace
{

// A whole number as the settings file holds one: an optional sign and decimal digits that fit
// an int. QString::toInt would also take blanks and other digits than 0-9.
std::optional<int> wholeNumber(const QString &text)
{
    qsizetype at = 0;
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        at = 1;
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t digit = text[at].unicode();
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        value = value * 10 + (digit - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// A check box value: TRUE/YES/Y and FALSE/NO/N in any case, else a whole number (empty is 0,
// 0 clears, anything else checks); nothing when it is none of these.
std::optional<bool> checkedState(const QString &text)
{
    for (const char *yes : {"TRUE", "YES", "Y"}) {
        if (text.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char *no : {"FALSE", "NO", "N"}) {
        if (text.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
            return false;
    }
    if (text.isEmpty())
        return false;
    if (const std::optional<int> number = wholeNumber(text))
        return *number != 0;
    return std::nullopt;
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

SettingsStore::SettingsStore(QString iniFilePath) : m_path(std::move(iniFilePath))
{
    reload();
}

void SettingsStore::restore(FormSettings &controls)
{
    reloadIfChanged();
    const QString version = m_ini.readString(sectionName, formVersionKey);
    int formVersion = 0;
    if (!version.isEmpty()) {
        const std::optional<int> number = wholeNumber(version);
        if (!number)
            throw QuorvelError(QStringLiteral("'%1' is not a valid integer value").arg(version));
        formVersion = *number;
    }
    // Values stored by a later version of the form are not ours to apply.
    if (formVersion >= 0) {
        if (m_ini.hasKey(sectionName, patchExportKey))
            controls.patchExportText = m_ini.readString(sectionName, patchExportKey);
        const auto applyChecked = [this](const QString &key, bool &checked) {
            if (!m_ini.hasKey(sectionName, key))
                return;
            if (const std::optional<bool> state = checkedState(m_ini.readString(sectionName, key)))
                checked = *state;
        };
        applyChecked(dialogKey, controls.dialogChecked);
        applyChecked(scanAutoFeedKey, controls.scanAutoFeedChecked);
    }
    m_restoreDone = true;
    m_savedSinceRestore = false;
    writeFile();
}

void SettingsStore::save(const FormSettings &controls)
{
    reloadIfChanged();
    m_ini.writeString(sectionName, formVersionKey, QStringLiteral("0"));
    // Before a restore the controls hold designed values, not the operator's: the stored ones stay.
    if (m_restoreDone) {
        m_ini.writeString(sectionName, patchExportKey, controls.patchExportText);
        m_ini.writeString(sectionName, dialogKey, booleanText(controls.dialogChecked));
        m_ini.writeString(sectionName, scanAutoFeedKey, booleanText(controls.scanAutoFeedChecked));
    }
    m_savedSinceRestore = true;
    writeFile();
}

void SettingsStore::reload()
{
    m_unreadable = m_ini.load(m_path) == IniFile::LoadResult::Unreadable;
}

void SettingsStore::reloadIfChanged()
{
    // A missing file counts as changed so that its copy starts empty again.
    if (m_ini.changedOnDisk(m_path) || !FileStamp::of(m_path).exists())
        reload();
}

// An unwritable file or folder is not the operator's concern here: nothing is written and
// nothing is reported.
void SettingsStore::writeFile()
{
    if (!m_unreadable)
        m_ini.save(m_path);
}
