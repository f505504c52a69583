// The client page created again: the state the controller holds goes into the fresh page by the
// same page operations that put it there the first time.
#include <exception>

#include "uClientMain.h"
#include "uPageScripts.h"

namespace nuvik {

void TfrmClient::RestorePage() {
    // A fresh page shows the sign-in layout, no status and no messages: only what differs is sent.
    TPageCallBatch batch;
    TNotebookPage layout = Notebook1;
    if (layout == TNotebookPage::tbSetting) {
        // The page keeps its settings form to itself: show what the settings return to.
        layout = m_platform.Receiver.IsListening() ? TNotebookPage::tbList : TNotebookPage::tbLogin;
    }
    if (layout == TNotebookPage::tbList) {
        batch.Add(kScriptShowListLayout);
    }
    if (!lbAlert.Caption.empty()) {
        batch.Add(ShowLoginMessageScript(lbAlert.Caption));
    }
    if (MessageList.Count() > 0) {
        FillMessageList(batch);
    } else {
        m_listFeed.Cancel();
    }
    m_listStale = false;
    if (batch.CallCount() > 0) {
        ExecListBatch(batch);
    }
}

void TfrmClient::FormShow() {
    try {
        if (m_listStale) {
            RefreshMessageList();
        }
    } catch (const std::exception&) {
        LeaveTopmost();
    }
}

}  // namespace nuvik
