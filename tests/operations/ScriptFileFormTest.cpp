// A script is saved as it was read: its encoding, line ends and byte-order mark, and every
// character of it, so that a script opened and saved without an edit is the same file.

#include "controls/ui/RichEditCtrlExtend.h"
#include "operations/script/ScriptFileText.h"
#include "operations/ui/ScriptEditor.h"

#include "AppViewFixture.h"

#include <QFile>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string>

namespace {

using Encoding = ScriptFileForm::Encoding;
using tonrig::test::FileSnapshot;

// Each case reads bytes with ScriptTextFromFile, checks the form it found and the text it gave,
// then writes that text back with ScriptFileBytes and expects the very same bytes and an unchanged
// form.
TEST(ScriptFileText, EveryFileComesBackByteForByte)
{
    // One file as it lies on disk, the form the reader should find in it, and the text the editor
    // should get from it.
    struct Case {
        const char* name;
        std::string bytes;
        ScriptFileForm form;
        const char* text; // UTF-8, LF line ends
    };
    // A file with no line end, or an empty one, comes out with LF. Cut-off UTF-8, or a mark before
    // bytes that are not UTF-8, falls back to Latin-1 with no mark.
    const Case cases[] = {
        { "Latin-1, CR LF, a no-break space",
            "LOG caf\xe9\r\nLOG \"a\xa0"
            "b\"\r\n",
            { Encoding::Latin1, "\r\n", false },
            "LOG caf\xc3\xa9\nLOG \"a\xc2\xa0"
            "b\"\n" },
        { "UTF-8 with a mark, CR LF", "\xEF\xBB\xBFLOG caf\xc3\xa9\r\nLOG \xc2\xa0\r\n",
            { Encoding::Utf8, "\r\n", true }, "LOG caf\xc3\xa9\nLOG \xc2\xa0\n" },
        { "UTF-8, LF", "LOG \xe2\x82\xac\nWAIT 1\n", { Encoding::Utf8, "\n", false }, "LOG \xe2\x82\xac\nWAIT 1\n" },
        { "lone CR", "LOG a\rLOG b\r", { Encoding::Utf8, "\r", false }, "LOG a\nLOG b\n" },
        { "no line end at all", "LOG a", { Encoding::Utf8, "\n", false }, "LOG a" },
        { "empty", "", { Encoding::Utf8, "\n", false }, "" },
        { "the last line without its end", "LOG a\r\nLOG b", { Encoding::Utf8, "\r\n", false }, "LOG a\nLOG b" },
        { "empty lines", "\r\n\r\nLOG a\r\n\r\n", { Encoding::Utf8, "\r\n", false }, "\n\nLOG a\n\n" },
        // The mark's bytes in a file that is not UTF-8 are Latin-1 text like the rest.
        { "a mark before Latin-1", "\xEF\xBB\xBFLOG \xe9\n", { Encoding::Latin1, "\n", false },
            "\xc3\xaf\xc2\xbb\xc2\xbfLOG \xc3\xa9\n" },
        { "cut-off UTF-8 is Latin-1", "LOG \xc3\n", { Encoding::Latin1, "\n", false }, "LOG \xc3\x83\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFileForm form;
        // Most cases expect UTF-8. Starting from Latin-1 shows that the reader sets the encoding
        // itself rather than keeping an old value.
        form.encoding = Encoding::Latin1; // whatever it held before
        const QString text = ScriptTextFromFile(c.bytes, form);
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(text.toStdString(), c.text);
        // Written with the form it was read with, the text must give back the file exactly, its
        // mark and line ends included.
        EXPECT_EQ(ScriptFileBytes(text, form), c.bytes);
        EXPECT_EQ(form, c.form) << "an unchanged text keeps its form";
    }
}

// The form's line end is the one most lines end with. The tie cases show that CR LF wins over LF,
// and LF wins over CR.
TEST(ScriptFileText, MixedLineEndsTakeTheOneMostLinesHave)
{
    // What an edited script's lines all end with; an unedited one is saved as read (below).
    struct Case {
        const char* name;
        const char* bytes;
        const char* lineEnd;
    };
    const Case cases[] = {
        { "mostly CR LF", "A\r\nB\nC\rD\r\n", "\r\n" },
        { "mostly LF after a first CR LF", "A\r\nB\nC\n", "\n" },
        { "a stray CR in a line of a LF file", "LOG \"a\rb\"\nWAIT 1\n", "\n" },
        { "mostly CR", "A\rB\rC\n", "\r" },
        { "a tie of CR LF and LF", "A\nB\r\n", "\r\n" },
        { "a tie of LF and CR", "A\rB\n", "\n" },
        { "a tie of all three", "A\rB\nC\r\n", "\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFileForm form;
        const QString text = ScriptTextFromFile(c.bytes, form);
        EXPECT_EQ(form.lineEnd, c.lineEnd);
        // The expected editor text turns each CR LF pair, then each lone CR, into one LF. For
        // example, "A\r\nB\nC\rD\r\n" gives "A\nB\nC\nD\n".
        std::string lines = c.bytes;
        for (std::size_t at = 0; (at = lines.find('\r', at)) != std::string::npos;)
            lines.replace(at, at + 1 < lines.size() && lines[at + 1] == '\n' ? 2 : 1, "\n");
        EXPECT_EQ(text.toStdString(), lines) << "every line end a LF in the editor";
        // The expected saved bytes turn each LF into the chosen line end, so a mixed file is
        // written with one line end throughout. Stepping past the inserted end keeps the LF of a
        // CR LF from being found again.
        std::string saved = lines;
        for (std::size_t at = 0; (at = saved.find('\n', at)) != std::string::npos; at += form.lineEnd.size())
            saved.replace(at, 1, form.lineEnd);
        EXPECT_EQ(ScriptFileBytes(text, form), saved);
    }
}

// Text is added to a Latin-1 file. The write keeps Latin-1 only if the added text fits it, and
// otherwise switches the form to UTF-8. Either way the CR LF line end stays, and the bytes read
// back give the same text.
TEST(ScriptFileText, AnEditLatin1CannotHoldOrWouldReadAsUtf8SwitchesTheFileToUtf8)
{
    struct Case {
        const char* name;
        const char* added; // UTF-8
        bool staysLatin1;
    };
    const Case cases[] = {
        { "a Latin-1 letter", "\xc3\xbc", true },
        { "plain ASCII", "x", true },
        { "the euro sign", "\xe2\x82\xac", false },
        { "a character past the BMP", "\xf0\x9f\x98\x80", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptFileForm form;
        // The lone byte after "caf" is not valid UTF-8, so the reader settles on Latin-1, as the
        // ASSERT checks before anything is added.
        QString text = ScriptTextFromFile("LOG caf\xe9\r\n", form);
        ASSERT_EQ(form.encoding, Encoding::Latin1);
        text += QString::fromUtf8(c.added);
        const std::string bytes = ScriptFileBytes(text, form);
        EXPECT_EQ(form.encoding == Encoding::Latin1, c.staysLatin1);
        EXPECT_EQ(form.lineEnd, "\r\n");
        // A fresh form, so the reread finds the encoding from the bytes alone, as opening the
        // saved file later would.
        ScriptFileForm reread;
        EXPECT_EQ(ScriptTextFromFile(bytes, reread), text) << "read back, the same text";
    }
    // Latin-1 bytes that happen to be valid UTF-8 would read back as other text.
    ScriptFileForm form;
    // Read only to get a Latin-1 form; the text it returns is not used.
    ScriptTextFromFile("\xe9\n", form);
    const QString mojibake = QString::fromUtf8("\xc3\x83\xc2\xa9"); // "Ã©", in Latin-1 the bytes of "é" in UTF-8
    // Each character fits Latin-1, but those bytes read as UTF-8 would give one other character.
    // So the writer has to pick UTF-8, and the reread gives the two characters back.
    const std::string bytes = ScriptFileBytes(mojibake, form);
    EXPECT_EQ(form.encoding, Encoding::Utf8);
    ScriptFileForm reread;
    EXPECT_EQ(ScriptTextFromFile(bytes, reread), mojibake);
}

// Runs the real script editor on files written to the fixture's folder, and checks the file on
// disk after each save.
class ScriptSavedAsRead : public tonrig::test::AppViewFixture {
protected:
    // The script pane, reached as a dialog item of the view; the cast takes that item to be a
    // CRichEditCtrlExtend.
    CRichEditCtrlExtend& Pane() const
    {
        return *static_cast<CRichEditCtrlExtend*>(view->GetDlgItem(CTonrigView::IDC_SCRIPT_PANE));
    }
    // Writes the bytes raw under Path(name) and returns the path. A failed open fails the test
    // without stopping it. The QFile closes as it leaves scope, before the caller opens the path.
    std::string Put(const std::string& name, const std::string& bytes) const
    {
        const std::string path = Path(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
};

// Each file is opened, saved without an edit, then saved under another name. Both files must equal
// the input bytes, and no message box may appear.
TEST_F(ScriptSavedAsRead, AnUneditedScriptSavesByteForByte)
{
    const std::string files[] = {
        "; Latin-1, CR LF\r\nLOG caf\xe9\r\nMESSAGE \"50\xa0V\"\r\n",
        "\xEF\xBB\xBF; UTF-8 with a mark, CR LF\r\nLOG caf\xc3\xa9 \xc2\xa0\r\n\r\n",
        "; UTF-8, LF, tabs and a no-break space\n\tLOG a\xc2\xa0"
        "b\nWAIT 1",
        "; old line ends\rLOG x\r",
        "; mixed line ends\r\nLOG a\nLOG b\r\nLOG c\rLOG d\n",
        "; a CR inside a line of a LF file\nMESSAGE \"a\rb\"\nWAIT 1\n",
        // The pane breaks its lines at the line and paragraph separators: they stay what they were.
        "; UTF-8, LF\nLOG a\xe2\x80\xa8"
        "b\nLOG c\xe2\x80\xa9"
        "d\n",
        "\xEF\xBB\xBF; with a mark, CR LF\r\nLOG \xe2\x80\xa8\r\nLOG \xe2\x80\xa9\n",
    };
    CScriptEditor& editor = view->ScriptEditor();
    int n = 0;
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.substr(0, 30));
        // Each file gets its own name, s1.zvs, s2.zvs and so on.
        const std::string path = Put("s" + std::to_string(++n) + ".zvs", bytes);
        ASSERT_TRUE(editor.OpenFile(path));
        // Opening must not count as an edit, since an edited script is saved with one line end
        // throughout (see the mixed-line-end test).
        EXPECT_FALSE(editor.IsEdited());
        EXPECT_TRUE(editor.Save());
        EXPECT_EQ(FileSnapshot(path), bytes);
        // Saved as under another name, too.
        editor.SetSaveChooser([&](const std::string&, const std::string&) { return Path("copy.zvs"); });
        EXPECT_TRUE(editor.SaveAs());
        EXPECT_EQ(FileSnapshot(Path("copy.zvs")), bytes);
    }
    // No message box means no save reported a failure.
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ScriptSavedAsRead, AnEditKeepsTheFormAndANewScriptIsUtf8WithLf)
{
    CScriptEditor& editor = view->ScriptEditor();
    const std::string path = Put("latin.zvs", "LOG caf\xe9\r\nLOG end\r\n");
    ASSERT_TRUE(editor.OpenFile(path));
    QTextCursor cursor(Pane().document());
    cursor.movePosition(QTextCursor::End);
    // Both added characters fit Latin-1, so the save writes each as one byte and ends the new line
    // with the file's CR LF.
    cursor.insertText(QString::fromUtf8("LOG \xc3\xbc\xc2\xa0\n"));
    ASSERT_TRUE(editor.IsEdited());
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(FileSnapshot(path), "LOG caf\xe9\r\nLOG end\r\nLOG \xfc\xa0\r\n");
    EXPECT_FALSE(editor.IsEdited());

    // A character Latin-1 has not: the file becomes UTF-8 rather than lose it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromUtf8("LOG \xe2\x82\xac"));
    ASSERT_TRUE(editor.Save());
    // The whole file is rewritten in UTF-8, the earlier lines too. The last line has no end
    // because none was typed after it.
    EXPECT_EQ(FileSnapshot(path), "LOG caf\xc3\xa9\r\nLOG end\r\nLOG \xc3\xbc\xc2\xa0\r\nLOG \xe2\x82\xac");
    ASSERT_TRUE(editor.OpenFile(path));
    // Reopened, the pane holds paragraph separators where the file had line ends, which is what
    // toRawText shows.
    EXPECT_EQ(Pane().document()->toRawText(),
        QString::fromUtf8(
            "LOG caf\xc3\xa9\xe2\x80\xa9LOG end\xe2\x80\xa9LOG \xc3\xbc\xc2\xa0\xe2\x80\xa9LOG \xe2\x82\xac"));

    // A line broken inside a paragraph (Shift+Enter) is a line end too.
    cursor = QTextCursor(Pane().document());
    cursor.movePosition(QTextCursor::End);
    // A line separator inside the last paragraph, saved as the file's CR LF.
    cursor.insertText(QString(QChar::LineSeparator) + "LOG next");
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(FileSnapshot(path), "LOG caf\xc3\xa9\r\nLOG end\r\nLOG \xc3\xbc\xc2\xa0\r\nLOG \xe2\x82\xac\r\nLOG next");

    // A new script, even after a Latin-1 one: UTF-8 and LF.
    ASSERT_TRUE(editor.OpenFile(Put("other.zvs", "LOG \xe9\r\n")));
    // New must drop the form of the script opened before it, here Latin-1 with CR LF.
    ASSERT_TRUE(editor.New());
    Pane().insertPlainText(QString::fromUtf8("LOG \xc3\xa9\nLOG x\n"));
    editor.SetSaveChooser([&](const std::string&, const std::string&) { return Path("new.zvs"); });
    ASSERT_TRUE(editor.SaveAs());
    EXPECT_EQ(FileSnapshot(Path("new.zvs")), "LOG \xc3\xa9\nLOG x\n");
}

TEST_F(ScriptSavedAsRead, AnEditedScriptWithMixedLineEndsTakesTheOneMostLinesHave)
{
    CScriptEditor& editor = view->ScriptEditor();
    // One LF, two CR LF and one CR, so CR LF is what most lines have.
    const std::string bytes = "LOG a\nLOG b\r\nLOG c\rLOG d\r\n";
    const std::string path = Put("mixed.zvs", bytes);
    ASSERT_TRUE(editor.OpenFile(path));
    QTextCursor cursor(Pane().document());
    cursor.movePosition(QTextCursor::End);
    // An edit taken back leaves the text the file gave: it is saved as it was read.
    cursor.insertText("LOG e\n");
    // Six deletes remove the six characters just typed, "LOG e" and its LF. The save must still
    // give back the mixed bytes though an edit took place.
    for (int i = 0; i < 6; ++i)
        cursor.deletePreviousChar();
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(FileSnapshot(path), bytes);

    // The cursor is still at the end after the deletes.
    cursor.insertText("LOG e\n");
    ASSERT_TRUE(editor.IsEdited());
    ASSERT_TRUE(editor.Save());
    // Every line, the old ones too, now ends with CR LF.
    EXPECT_EQ(FileSnapshot(path), "LOG a\r\nLOG b\r\nLOG c\r\nLOG d\r\nLOG e\r\n");
    EXPECT_EQ(boxes.Count(), 0u);
}

// A save to a directory fails. Its message names the path and the reason, the edit stays, the
// editor keeps the old file name, and the old file is untouched.
TEST_F(ScriptSavedAsRead, ARefusedSaveSaysWhyAndKeepsTheEdit)
{
    CScriptEditor& editor = view->ScriptEditor();
    const std::string path = Put("locked.zvs", "LOG a\n");
    ASSERT_TRUE(editor.OpenFile(path));
    Pane().insertPlainText("LOG b\n");
    const std::string folder = Path("folder.zvs");
    // A directory with the script's extension, so the chosen target cannot be opened as a file.
    QDir().mkpath(QString::fromStdString(folder));
    editor.SetSaveChooser([&](const std::string&, const std::string&) { return folder; });
    EXPECT_FALSE(editor.SaveAs());
    ASSERT_EQ(boxes.Count(), 1u);
    // The message is the target path, CR LF, then the system's reason text.
    EXPECT_EQ(boxes.Boxes()[0].text, "The script could not be saved to " + folder + ".\r\nIs a directory");
    EXPECT_TRUE(editor.IsEdited());
    EXPECT_EQ(editor.FileName(), path);
    EXPECT_EQ(FileSnapshot(path), "LOG a\n");
}

} // namespace
