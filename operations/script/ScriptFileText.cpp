#include "operations/script/ScriptFileText.h"

#include "platform/TextFormat.h"

#include <algorithm>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

QString ScriptTextFromFile(std::string_view bytes, ScriptFileForm& form)
{
    form = {};
    const bool marked = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    const std::string_view body = marked ? bytes.substr(kByteOrderMark.size()) : bytes;
    QString text;
    if (platform::IsValidUtf8(body)) {
        form.byteOrderMark = marked;
        text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
    } else {
        // The mark's bytes at the start of such a file are Latin-1 text like the rest.
        form.encoding = ScriptFileForm::Encoding::Latin1;
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // The line end most of its lines have (a tie: CR LF, then LF, then CR).
    qsizetype crlf = 0;
    qsizetype lf = 0;
    qsizetype cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++lf;
        } else if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++crlf;
            ++i;
        } else if (text[i] == u'\r') {
            ++cr;
        }
    }
    if (crlf + lf + cr == 0)
        return text;
    form.lineEnd = crlf >= lf && crlf >= cr ? "\r\n" : lf >= cr ? "\n" : "\r";
    // Every line end the way the editor holds it: CR LF and a lone CR become LF.
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            lines += text[i];
            continue;
        }
        lines += u'\n';
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    return lines;
}

std::string ScriptFileBytes(const QString& text, ScriptFileForm& form)
{
    QString lines = text;
    if (form.lineEnd != "\n")
        lines.replace(u'\n', QString::fromLatin1(form.lineEnd.data(), static_cast<qsizetype>(form.lineEnd.size())));
    if (form.encoding == ScriptFileForm::Encoding::Latin1) {
        const bool fits = std::all_of(lines.begin(), lines.end(), [](QChar c) { return c.unicode() <= 0xFF; });
        if (fits) {
            const QByteArray latin1 = lines.toLatin1();
            const std::string_view bytes(latin1.constData(), static_cast<std::size_t>(latin1.size()));
            // Read back, bytes that happen to be valid UTF-8 would be taken for UTF-8: only plain
            // ASCII is the same text either way.
            const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
            if (ascii || !platform::IsValidUtf8(bytes))
                return std::string(bytes);
        }
        form.encoding = ScriptFileForm::Encoding::Utf8;
        form.byteOrderMark = false;
    }
    const QByteArray utf8 = lines.toUtf8();
    std::string out = form.byteOrderMark ? std::string(kByteOrderMark) : std::string();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return out;
}
