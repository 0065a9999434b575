#pragma once
// The main view on the virtual programmer for script tests: a temporary folder for the scripts and
// their files, and whether a script has ended.

#include "operations/ScriptFlags.h"
#include "operations/ui/TonrigView.h"
#include "platform/ui/QtServices.h"

#include "ViewOnBoxFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <fstream>
#include <string>

namespace tonrig::test {

class ScriptViewFixture : public ViewOnBoxFixture {
protected:
    using ViewOnBoxFixture::ViewOnBoxFixture;

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The script has ended and nothing is about to start another.
    bool ScriptEnded() const
    {
        return !view->WorkerRunning(WorkerSlot::Script) && !view->IsTimerArmed(CTonrigView::kTimerScriptGoto)
            && !view->IsTimerArmed(CTonrigView::kTimerScriptStart) && !g_bScriptRunning;
    }
    // A line typed into the command line, then Return.
    void Type(const std::string& text)
    {
        auto* line = static_cast<QTextEdit*>(view->GetDlgItem(CTonrigView::IDC_COMMAND_LINE));
        line->setPlainText(QString::fromStdString(text));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QCoreApplication::sendEvent(line, &press);
    }
    // Keys typed while the window is busy: queued for the command line, none handled before the
    // event loop runs again. '\n' is Return.
    void QueueKeys(const std::string& keys)
    {
        QWidget* line = view->GetDlgItem(CTonrigView::IDC_COMMAND_LINE);
        for (const char c : keys) {
            const bool enter = c == '\n';
            const int key = enter ? static_cast<int>(Qt::Key_Return) : QChar::fromLatin1(c).toUpper().unicode();
            const QString text = enter ? QStringLiteral("\r") : QString(QChar::fromLatin1(c));
            QCoreApplication::postEvent(line, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        }
    }
    // The lines the script thread posted at its end.
    static void Flush()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The colour of the first log line that reads `text`; -1 when there is none.
    long long LineColour(const std::string& text) const
    {
        for (QTextBlock b = view->MessageLog().document()->begin(); b.isValid(); b = b.next())
            if (b.text().toStdString() == text && b.begin() != b.end())
                return platform::FromQColor(b.begin().fragment().charFormat().foreground().color());
        return -1;
    }

    QTemporaryDir dir;
};

} // namespace tonrig::test
