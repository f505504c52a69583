// The page host of one window: the web view that shows the window's page, the window.external
// object the page calls the client through, the page's navigation rules, and script runs in the
// page. All four windows' views share one web process.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uBridgeCall.h"
#include "uBridgeScheme.h"
#include "uScriptRunner.h"
#include "uWebExternal.h"

namespace nuvik {

class TExternalContainer : public IPageScriptHost {
public:
    // Starts a page call from the page of form; answers it through reply, now or later.
    using TCallHandler = std::function<void(TFormId form, const TBridgeCall& call,
                                            const std::shared_ptr<TBridgeReply>& reply)>;
    // Gets the http(s) address of a link the page wanted to follow (the page stays where it is).
    using TLinkHandler = std::function<void(const std::string& uri)>;
    // Runs every time the view reports a load as finished (failed loads included).
    using TLoadFinishedHandler = std::function<void()>;
    using TLogger = std::function<void(std::string_view text)>;

    // Creates the window's view; page calls from it reach external with form as the caller, and
    // are answered before the next event.
    TExternalContainer(TFormId form, IWebExternal& external, TLogger log = DefaultLogger());
    // The same, with page calls handed to onCall (which may answer them later).
    TExternalContainer(TFormId form, TCallHandler onCall, TLogger log = DefaultLogger());
    ~TExternalContainer() override;
    TExternalContainer(const TExternalContainer&) = delete;
    TExternalContainer& operator=(const TExternalContainer&) = delete;

    TFormId Form() const { return m_form; }
    // The view, kept alive by the container; the window packs it and lets it fill the window.
    GtkWidget* Widget() const { return GTK_WIDGET(m_view); }
    WebKitWebView* View() const { return m_view; }

    // Loads the window's page file (asynchronously); the page may then reload itself but not leave.
    void LoadPage(const std::filesystem::path& file);
    // Loads the last page file again (after its web process ended).
    void Reload();
    // Whether the page's web process ended and the page waits to be loaded again.
    bool NeedsReload() const { return m_needsReload; }
    void SetLinkHandler(TLinkHandler handler) { m_onLink = std::move(handler); }
    // What following the show-the-list address does; nothing without a handler.
    void SetShowListHandler(std::function<void()> handler) { m_onShowList = std::move(handler); }
    void SetLoadFinishedHandler(TLoadFinishedHandler handler) { m_onLoaded = std::move(handler); }

    // Whether the page's document is there to run script in.
    bool HasDocument() const;
    // Runs script in the page; done gets Ok, Failed with the page's error message, or NoDocument
    // (reported before this returns; nothing ran). Not called if the container goes first.
    void RunScript(const std::string& script, TScriptDone done,
                   TScriptValue value = TScriptValue::Discard) override;

    // What the container tells of its page besides loads: a document committed (its address,
    // empty when the page's web process ended).
    void SetDocumentHandler(std::function<void(const std::string& uri)> handler) {
        m_onDocument = std::move(handler);
    }

    // The container whose view this is, or nullptr.
    static TExternalContainer* FromView(WebKitWebView* view);
    static TLogger DefaultLogger();

private:
    static void Dispatch(WebKitWebView* view, const TBridgeCall& call,
                         std::shared_ptr<TBridgeReply> reply);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self);

    void ConnectSignals();
    bool DecideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow);
    void ReloadAfterCrash();
    void Log(std::string_view text) const;

    TFormId m_form;
    TCallHandler m_onCall;
    TLogger m_log;
    std::function<void(const std::string&)> m_onDocument;
    TLinkHandler m_onLink;
    std::function<void()> m_onShowList;
    TLoadFinishedHandler m_onLoaded;
    WebKitWebView* m_view = nullptr;
    GCancellable* m_cancellable = nullptr;
    std::filesystem::path m_pageFile;  // the page file asked for
    std::string m_pageUri;      // its file address, empty while it is missing
    bool m_builtInPage = false;  // showing the page that says the file is missing
    bool m_needsReload = false;
    std::string m_documentUri;  // the address of the document now shown, empty while none
    std::vector<gint64> m_recentReloads;
};

}  // namespace nuvik
