// The erase options dialog: the word as it shows and as OK takes it, the boxes' option byte, and
// "Cal. Read" answering later, or after the dialog is gone.

#include "operations/ui/EraseOptionsDlg.h"

#include "LanguageFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class EraseOptionsDlg : public BuiltInTexts {
protected:
    CEraseOptionsDlg::Setup Osccal()
    {
        CEraseOptionsDlg::Setup setup;
        setup.hasOsccal = true;
        setup.hasDataMemory = true;
        setup.word = { 0x34, 0x80 };
        setup.osccalAddress = 0x3FF;
        return setup;
    }
};

TEST_F(EraseOptionsDlg, ShowsTheWordAndTakesTheEditAndBoxesOnOk)
{
    CEraseOptionsDlg dialog(Osccal());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Device Erase Options");
    EXPECT_EQ(dialog.NoteLabel()->text().toStdString(), "0x3480 at address 0x03ff");
    EXPECT_EQ(dialog.OsccalEdit()->text().toStdString(), "3480");
    for (QCheckBox* box : { dialog.EepromBox(), dialog.ConfigBox(), dialog.IdBox(), dialog.RestoreBox() }) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
    }

    dialog.OsccalEdit()->setText("3c4");
    dialog.EepromBox()->setChecked(false);
    dialog.IdBox()->setChecked(false);
    dialog.RestoreBox()->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_Word, (OsccalWord { 0x03, 0xC4 }));
    EXPECT_EQ(dialog.OptionByte(), kEraseSpareEeprom | kEraseSpareId);
    EXPECT_TRUE(dialog.KeepOsccal());
}

TEST_F(EraseOptionsDlg, AnEditThatIsNoWordKeepsTheDialogOpen)
{
    for (const char* text : { "", "12345", "zz" }) {
        SCOPED_TRACE(text);
        CEraseOptionsDlg dialog(Osccal());
        dialog.show();
        // The validator would refuse some of these as typed; a paste or a program sets them.
        dialog.OsccalEdit()->setValidator(nullptr);
        dialog.OsccalEdit()->setText(text);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_Word, (OsccalWord { 0x34, 0x80 })) << "the saved word stays";
    }
}

TEST_F(EraseOptionsDlg, WithoutOsccalOrDataMemoryTheirBoxesAreGreyAndSpareNothing)
{
    CEraseOptionsDlg::Setup setup;
    CEraseOptionsDlg dialog(setup);
    EXPECT_FALSE(dialog.EepromBox()->isEnabled());
    EXPECT_FALSE(dialog.RestoreBox()->isEnabled());
    EXPECT_FALSE(dialog.RestoreBox()->isChecked()) << "no word, nothing to restore";
    EXPECT_FALSE(dialog.OsccalEdit()->isVisibleTo(&dialog));
    dialog.ConfigBox()->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.OptionByte(), kEraseSpareConfig);
    EXPECT_FALSE(dialog.KeepOsccal());
}

// Shown, the dialog holds all of itself: every part inside its frame and as large as its contents
// ask (a label as tall as its text needs at the width it got), with and without the OSCCAL row,
// at the usual font and at one so large that a window sized to its contents would be wider than
// the screen allows, and again after an attempt to make it smaller than that.
TEST_F(EraseOptionsDlg, ShowsItselfWholeAtAnyFont)
{
    auto cutOff = [](const CEraseOptionsDlg& dialog) {
        std::string found;
        for (const QWidget* part : dialog.findChildren<QWidget*>()) {
            if (!part->isVisible())
                continue;
            const QRect at(part->mapTo(&dialog, QPoint(0, 0)), part->size());
            const QSize least = part->minimumSizeHint();
            const int height = part->hasHeightForWidth() ? part->heightForWidth(at.width()) : least.height();
            if (!dialog.rect().contains(at) || at.width() < least.width() || at.height() < height)
                found += part->metaObject()->className() + std::string(" ");
        }
        return found;
    };
    for (const bool hasOsccal : { true, false }) {
        for (const int points : { 9, 24 }) {
            SCOPED_TRACE(testing::Message() << "OSCCAL " << hasOsccal << ", " << points << " pt");
            CEraseOptionsDlg::Setup setup = Osccal();
            setup.hasOsccal = hasOsccal;
            CEraseOptionsDlg dialog(setup);
            QFont font = dialog.font();
            font.setPointSize(points);
            dialog.setFont(font);
            dialog.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(cutOff(dialog), "");
            dialog.resize(dialog.width() / 2, dialog.height() / 2);
            QCoreApplication::processEvents();
            EXPECT_EQ(cutOff(dialog), "") << "made smaller";
        }
    }
}

TEST_F(EraseOptionsDlg, CalReadShowsTheWordWhenItComes)
{
    std::function<void(std::optional<OsccalWord>)> pending;
    auto dialog = std::make_unique<CEraseOptionsDlg>(Osccal());
    dialog->SetCalReader([&](std::function<void(std::optional<OsccalWord>)> done) { pending = std::move(done); });

    dialog->CalReadButton()->click();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(dialog->CalReadButton()->isEnabled()) << "one read at a time";
    // The read holds the programmer: an OK now would start an erase that is refused.
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    dialog->show();
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    pending(OsccalWord { 0x34, 0x7C });
    EXPECT_TRUE(dialog->CalReadButton()->isEnabled());
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(dialog->OsccalEdit()->text().toStdString(), "347c");
    EXPECT_EQ(dialog->NoteLabel()->text().toStdString(), "0x347c at address 0x03ff");

    // A failed read changes nothing.
    dialog->CalReadButton()->click();
    pending(std::nullopt);
    EXPECT_EQ(dialog->OsccalEdit()->text().toStdString(), "347c");
    EXPECT_TRUE(dialog->OkButton()->isEnabled()) << "a failed read gives OK back too";

    // An answer after the dialog closed reaches nothing.
    dialog->CalReadButton()->click();
    dialog.reset();
    pending(OsccalWord { 0x00, 0x00 });
}

} // namespace
