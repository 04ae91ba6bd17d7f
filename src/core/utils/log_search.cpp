/*
 * Turns what a person types into the terms the log records use, and tests for whole-word mentions
 * of those terms. It also rewrites board URLs in log text as machine labels through MachineAlias.
 * machineTerms produces the list that mentionsAny searches for; withMachineNames only formats
 * text.
 */
#include "core/utils/log_search.h"

#include "core/utils/machine_alias.h"

#include <QRegularExpression>

namespace {

// A machine matches on its exact number, its whole title (ignoring case), part of a non-blank name
// (ignoring case), or its exact trimmed address.
bool matches(const Machine& machine, const QString& typed) {
    const QString address = machine.ipAddr.value_or(QString()).trimmed();
    return QString::number(machine.id) == typed ||
           machine.title().compare(typed, Qt::CaseInsensitive) == 0 ||
           (!machine.name.trimmed().isEmpty() &&
            machine.name.contains(typed, Qt::CaseInsensitive)) ||
           (!address.isEmpty() && address == typed);
}

// Dots and underscores count as word characters, so part of an address or identifier never passes
// as a whole word.
bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_');
}

} // namespace

QStringList LogSearch::machineTerms(const QString& typed, const std::vector<Machine>& machines,
                                    const std::vector<KeepAliveRow>& keepAlives) {
    const QString wanted = typed.trimmed();
    if (wanted.isEmpty())
        return {};
    QStringList terms;
    for (const Machine& machine : machines) {
        if (!matches(machine, wanted))
            continue;
        const QString address = machine.ipAddr.value_or(QString()).trimmed();
        if (!address.isEmpty())
            terms << address;
        if (!machine.name.trimmed().isEmpty())
            terms << machine.name.trimmed();
        // Board ids come from keep-alive rows whose trimmed address equals the machine's; a
        // machine with no address adds none.
        for (const KeepAliveRow& row : keepAlives) {
            if (!address.isEmpty() && row.ip.value_or(QString()).trimmed() == address)
                terms << row.machineId;
        }
    }
    // When no machine matched, the trimmed text itself becomes the only term.
    if (terms.isEmpty())
        terms << wanted;
    // A name or address shared by two matching machines appears only once.
    terms.removeDuplicates();
    return terms;
}

bool LogSearch::mentionsAny(const QString& text, const QStringList& terms) {
    for (const QString& term : terms) {
        for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(term, at + 1, Qt::CaseInsensitive)) {
            const qsizetype end = at + term.size();
            // A trailing dot ends a sentence, not an address.
            const bool openBefore = at == 0 || !isWordCharacter(text[at - 1]);
            // A following dot still closes the word when it ends the text or is not followed by a
            // letter or digit. So "127.0.0.3." matches while "127.0.0.3.4" does not.
            const bool openAfter = end == text.size() || !isWordCharacter(text[end]) ||
                                   (text[end] == QLatin1Char('.') &&
                                    (end + 1 == text.size() || !text[end + 1].isLetterOrNumber()));
            if (openBefore && openAfter)
                return true;
        }
    }
    return false;
}

QString LogSearch::withMachineNames(const QString& text, const std::vector<Machine>& machines) {
    // Captures the dotted address of an http or https URL with an optional port and path.
    // Parentheses around the URL are taken into the match, so they are replaced along with it.
    static const QRegularExpression boardUrl(
        QStringLiteral(R"(\(?https?://(\d{1,3}(?:\.\d{1,3}){3})(?::\d+)?(?:/[^\s)]*)?\)?)"));
    QString named;
    qsizetype done = 0;
    for (auto it = boardUrl.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<Machine> owner = MachineAlias::ownerOf(match.captured(1), machines);
        // URLs whose address no configured machine owns are left as they are.
        if (!owner)
            continue;
        named += text.mid(done, match.capturedStart() - done);
        // A space is added before the dash unless the text copied so far already ends in one. A
        // URL at the very start therefore begins with " — ".
        named += (named.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ")) +
                 QStringLiteral("— ") + MachineAlias::labelOf(*owner);
        done = match.capturedEnd();
    }
    // When nothing was replaced, the original string is returned unchanged.
    return done == 0 ? text : named + text.mid(done);
}
