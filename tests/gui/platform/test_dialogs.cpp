// Message boxes: caption, buttons and the answer, driven by a timer that plays the user.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "uDialogsGtk.h"

namespace nuvik {
namespace {

// The answering timer first fires 50 ms after the answerer is made, by then inside the dialog
// call, and repeats at that interval until a dialog is found.
constexpr guint kAnswerDelayMs = 50;

// Filled from the dialog just before it is answered; Resizable starts true so that a dialog never
// seen fails the not-resizable check.
struct TSeenDialog {
    std::string Title;
    bool Modal = false;
    GtkWindow* TransientFor = nullptr;
    bool Found = false;
    bool OkIsDefault = false;  // Enter answers OK
    std::string OkLabel;
    std::string CancelLabel;  // empty without a cancel button
    bool Resizable = true;
};

// Gives an empty string when the dialog has no button for response or the button has no label, so
// an empty CancelLabel means no cancel button.
std::string ButtonLabel(GtkDialog* dialog, GtkResponseType response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    const char* label = button ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
    return label ? label : "";
}

// Answers the first message dialog on screen with response, noting what it looked like.
class DialogAnswerer {
public:
    // The timer is armed before the blocking dialog call starts, so it fires from within that
    // call's loop.
    explicit DialogAnswerer(GtkResponseType response) : m_response(response) {
        m_sourceId = g_timeout_add(kAnswerDelayMs, &DialogAnswerer::Answer, this);
    }
    // Once a dialog was found, Answer returned G_SOURCE_REMOVE and the source is already gone;
    // otherwise it is removed here so it never fires with this object destroyed.
    ~DialogAnswerer() {
        if (!m_seen.Found) {
            g_source_remove(m_sourceId);
        }
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;
    const TSeenDialog& Seen() const { return m_seen; }

private:
    static gboolean Answer(gpointer self) {
        auto* answerer = static_cast<DialogAnswerer*>(self);
        GList* windows = gtk_window_list_toplevels();
        for (GList* node = windows; node; node = node->next) {
            // The test's parent window is a toplevel too, but neither a message dialog nor shown,
            // so it is skipped.
            if (!GTK_IS_MESSAGE_DIALOG(node->data) ||
                !gtk_widget_get_visible(GTK_WIDGET(node->data))) {
                continue;
            }
            GtkWindow* dialog = GTK_WINDOW(node->data);
            // Aggregate order fills Title, Modal, TransientFor and Found.
            answerer->m_seen = {gtk_window_get_title(dialog) ? gtk_window_get_title(dialog) : "",
                                static_cast<bool>(gtk_window_get_modal(dialog)),
                                gtk_window_get_transient_for(dialog), true};
            GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            answerer->m_seen.OkIsDefault = ok && gtk_widget_has_default(ok);
            answerer->m_seen.OkLabel = ButtonLabel(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            answerer->m_seen.CancelLabel = ButtonLabel(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            answerer->m_seen.Resizable = gtk_window_get_resizable(dialog);
            // Emits the response as a button click would; only the first matching dialog is
            // answered.
            gtk_dialog_response(GTK_DIALOG(dialog), answerer->m_response);
            break;
        }
        g_list_free(windows);
        // Keeps polling while no visible message dialog has appeared.
        return answerer->m_seen.Found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    GtkResponseType m_response;
    TSeenDialog m_seen;
    guint m_sourceId = 0;
};

class DialogsTest : public ::testing::Test {
protected:
    // The parent is never shown; it only has to be the window the dialogs are made transient for,
    // which the tests compare against.
    void SetUp() override { m_parent = gtk_window_new(GTK_WINDOW_TOPLEVEL); }
    void TearDown() override { gtk_widget_destroy(m_parent); }
    GtkDialogs Dialogs() {
        return GtkDialogs([this] { return GTK_WINDOW(m_parent); });
    }
    GtkWidget* m_parent = nullptr;
};

TEST_F(DialogsTest, InformationBoxCarriesTheProgramTitleOverItsParent) {
    DialogAnswerer answerer(GTK_RESPONSE_OK);
    Dialogs().ShowInformation("이미 로그인 되어 있습니다");
    ASSERT_TRUE(answerer.Seen().Found);
    EXPECT_EQ(answerer.Seen().Title, "ZR-Nuvik 3.0");
    EXPECT_TRUE(answerer.Seen().Modal);
    EXPECT_EQ(answerer.Seen().TransientFor, GTK_WINDOW(m_parent));
    // Korean whatever the desktop's language; never maximised.
    EXPECT_EQ(answerer.Seen().OkLabel, "확인");
    EXPECT_EQ(answerer.Seen().CancelLabel, "");
    EXPECT_FALSE(answerer.Seen().Resizable);
}

TEST_F(DialogsTest, QuestionBoxAnswersOkOrCancel) {
    for (const auto& [response, expected] :
         {std::pair{GTK_RESPONSE_OK, true}, std::pair{GTK_RESPONSE_CANCEL, false},
          std::pair{GTK_RESPONSE_DELETE_EVENT, false}}) {
        DialogAnswerer answerer(response);
        // OK maps to true; Cancel and closing the window (DELETE_EVENT) both map to false. A fresh
        // answerer per pass answers exactly that pass's dialog.
        EXPECT_EQ(Dialogs().AskOkCancel("Update?", "Caption"), expected);
        EXPECT_EQ(answerer.Seen().Title, "Caption");
        EXPECT_TRUE(answerer.Seen().OkIsDefault);
        EXPECT_EQ(answerer.Seen().OkLabel, "확인");
        EXPECT_EQ(answerer.Seen().CancelLabel, "취소");
    }
}

TEST(FileFilterTest, DescriptionAndPatternPairs) {
    const auto single = ParseFileFilter("wav|*.wav");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].Description, "wav");
    EXPECT_EQ(single[0].Patterns, std::vector<std::string>{"*.wav"});

    // Fields are read two at a time: (Sounds, *.wav;*.ogg) and (All, *); the trailing Dangling has
    // no pattern and is dropped, leaving two.
    const auto several = ParseFileFilter("Sounds|*.wav;*.ogg|All|*|Dangling");
    ASSERT_EQ(several.size(), 2u);
    EXPECT_EQ(several[0].Patterns, (std::vector<std::string>{"*.wav", "*.ogg"}));
    EXPECT_EQ(several[1].Description, "All");

    EXPECT_TRUE(ParseFileFilter("").empty());
    // A description with an empty pattern yields no entry.
    EXPECT_TRUE(ParseFileFilter("wav|").empty());
}

}  // namespace
}  // namespace nuvik
