#pragma once
// What the files of CBufferCommands share: texts from the language table and the dialogs'
// filter lists. Private to those files.

#include "shell/Language.h"

#include <QString>

#include <string>

namespace buffercommands {

inline std::string LanguageText(int number, const std::string& fallback)
{
    if (number < 0)
        return fallback;
    const std::string text = g_Language.GetText(number);
    return text.empty() ? fallback : text;
}

inline QString ToQtFilters(const std::string& filters)
{
    return QString::fromStdString(filters);
}

} // namespace buffercommands
