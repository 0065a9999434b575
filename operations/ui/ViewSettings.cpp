// The view's Setting menu: Language, Background Color and Others.

#include "operations/ui/TonrigView.h"

#include "operations/ui/View2Header.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/ui/QtServices.h"
#include "shell/ProgramInfo.h"
#include "shell/ui/LanguageDlg.h"
#include "shell/ui/OthersDlg.h"

#include <QColorDialog>
#include <QPointer>

void CTonrigView::WatchSettingsSaves()
{
    // Workers write settings too; the log and the box are the GUI thread's.
    QPointer<CTonrigView> self(this);
    // The sink may be called on a worker thread, so it only posts the report; the QPointer turns a
    // report that arrives after the view is gone into a no-op.
    platform::SettingsStore::Instance().SetSaveFailureSink([self](const platform::SaveFailure& failure) {
        platform::post([self, failure] {
            if (!self)
                return;
            const std::string text = "Settings cannot be saved to " + failure.path + ": " + failure.reason
                + ". Changes made now will be lost when the program ends.";
            self->Log(text + "\r\n", kLogError);
            MessageBox(text, platform::kAppTitle, MB_OK | MB_ICONERROR);
        });
    });
}

CLanguageDlg& CTonrigView::LanguageDlg()
{
    // The dialog is built on first use and kept, so every later call reuses the same instance.
    if (!m_pLanguageDlg)
        m_pLanguageDlg = new CLanguageDlg(this);
    return *m_pLanguageDlg;
}

void CTonrigView::OnLanguage()
{
    CLanguageDlg& dialog = LanguageDlg();
    // When m_runLanguageDlg is set, it runs the dialog in place of the modal exec.
    if (m_runLanguageDlg)
        m_runLanguageDlg(dialog);
    else
        dialog.exec();
    // The header pane reapplies the language whatever the dialog returned, since its result is not
    // checked.
    if (g_pView2Header)
        g_pView2Header->ApplyLanguage();
}

void CTonrigView::OnBackgroundColor()
{
    // The picker always opens at black, not at the log's current color.
    QColorDialog dialog(Qt::black, this);
    // A set m_runColorDlg decides acceptance itself; otherwise only Accepted counts as a choice.
    const bool ok = m_runColorDlg ? m_runColorDlg(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    // Only the message log's background changes; nothing is written to settings.
    m_MessageLog->SetBackColor(platform::FromQColor(dialog.currentColor()));
}

void CTonrigView::OnOthers()
{
    COthersDlg dialog(this);
    // The dialog starts from the view's current option values.
    dialog.m_bLoadLastDevice = m_dwLoadLastDevice;
    dialog.m_bForgetLoadedFile = m_dwForgetLoadedFileName;
    const bool ok = m_runOthersDlg ? m_runOthersDlg(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    // A failed write is reported once a run (WatchSettingsSaves): the options hold all the same.
    if (!m_RegKey.Exists(HKEY_CURRENT_USER, kSettingsKey))
        m_RegKey.Create(HKEY_CURRENT_USER, kSettingsKey);
    // Each value gets its own open and close; a failed open skips that write, but the member below
    // still takes the dialog's value.
    if (m_RegKey.Open(HKEY_CURRENT_USER, kSettingsKey)) {
        m_RegKey.WriteDword("LoadLastDevice", dialog.m_bLoadLastDevice);
        m_RegKey.Close();
    }
    m_dwLoadLastDevice = dialog.m_bLoadLastDevice;
    if (m_RegKey.Open(HKEY_CURRENT_USER, kSettingsKey)) {
        m_RegKey.WriteDword("ForgetLoadedFileName", dialog.m_bForgetLoadedFile);
        m_RegKey.Close();
    }
    m_dwForgetLoadedFileName = dialog.m_bForgetLoadedFile;
}
