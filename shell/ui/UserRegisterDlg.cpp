/*
 * Lays out the registration form: a bold heading, the e-mail and country fields, an updates box
 * ticked by default, and Register (the default button) beside Cancel. Register is wired to accept,
 * which never calls the base accept, so only Cancel's reject closes the form. The caller supplies
 * the connection check and the action that sends the form; accept runs the action only after both
 * checks pass.
 */
#include "shell/ui/UserRegisterDlg.h"

#include "platform/MessageBox.h"
#include "shell/WebRequest.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CUserRegisterDlg::CUserRegisterDlg(QWidget* parent)
    : CShellDialog(IDD, "Dialog", { 200, 120 }, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Programmer Warranty Register", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    m_email = Named(new QLineEdit(this), IDC_EMAIL);
    m_country = Named(new QLineEdit(this), IDC_COUNTRY);
    form->addRow(new QLabel("eMail:", this), m_email);
    form->addRow(new QLabel("Country:", this), m_country);
    layout->addLayout(form);
    m_updates = Named(new QCheckBox("Send me new version software \nand prodct update", this), IDC_UPDATES);
    m_updates->setChecked(true);
    layout->addWidget(m_updates);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* registerButton = Named(new QPushButton("Register", this), IDC_REGISTER);
    auto* cancel = Named(new QPushButton("Cancel", this), IDC_CANCEL);
    registerButton->setDefault(true);
    connect(registerButton, &QPushButton::clicked, this, &CUserRegisterDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CUserRegisterDlg::reject);
    buttons->addStretch(1);
    buttons->addWidget(registerButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void CUserRegisterDlg::OnInitDialog()
{
    // Ticks the box again whenever OnInitDialog runs, so an untick from an earlier showing does
    // not carry over.
    m_updates->setChecked(true);
}

void CUserRegisterDlg::accept()
{
    // An unset check counts as not connected. The connection is checked first, so an empty form
    // with no programmer shows only kConnectFirst.
    if (!m_connected || !m_connected()) {
        MessageBox(web_texts::kConnectFirst);
        return;
    }
    const std::string email = m_email->text().toStdString();
    const std::string country = m_country->text().toStdString();
    // Only emptiness is checked; a field holding only spaces passes.
    if (email.empty() || country.empty()) {
        MessageBox(web_texts::kFieldsNeeded);
        return;
    }
    // The base accept is never called, so the form stays open after the action runs. With no
    // action set, Register does nothing once the checks pass.
    if (m_register)
        m_register(email, country, m_updates->isChecked());
}
