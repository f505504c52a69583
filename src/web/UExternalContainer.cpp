/*
 * Hosts one window's page in a web view and carries traffic between the page and the client.
 * Construction makes a view related to the oldest live view, so every view shares one context,
 * settings object and injected shim script. It then tags the view with its container, so the
 * static bridge dispatcher can find the container from a view, and connects the signal handlers.
 * LoadPage records the page file and its file address; DecideNavigation judges each navigation
 * against that address. Load commits keep the document address that RunScript checks first, and a
 * crashed web process clears it and triggers a bounded number of reloads.
 */
#include "UExternalContainer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "uBridgeScheme.h"
#include "uErrors.h"
#include "uExternalShim.h"
#include "uLog.h"
#include "uNavigationPolicy.h"

namespace nuvik {

namespace {

// Key under which each view carries a pointer to its container; FromView reads it and the
// destructor clears it, so a later lookup gets nullptr.
constexpr const char* kContainerKey = "nuvik-external-container";
constexpr const char* kInspectorVariable = "NUVIK_WEB_INSPECTOR";
// A page whose web process keeps dying is left blank rather than reloaded in a loop.
constexpr std::size_t kMaxCrashReloads = 3;
// Together with kMaxCrashReloads this allows at most three crash reloads within any 60 seconds; a
// further crash inside that span is only logged.
constexpr gint64 kCrashReloadWindowUs = 60 * G_USEC_PER_SEC;

// Every view ever created that is still alive, oldest first: a new view is made related to the
// oldest, so that all of them share one web process, one script set and one settings object.
std::vector<WebKitWebView*>& LiveViews() {
    // Raw pointers holding no reference; ForgetView removes each view when its last reference
    // goes, so front() never names a finalized view.
    static std::vector<WebKitWebView*> views;
    return views;
}

// Weak-reference notify, run while the view is being finalized, so gone is only compared as a
// pointer and never dereferenced.
void ForgetView(gpointer, GObject* gone) {
    auto& views = LiveViews();
    views.erase(std::remove(views.begin(), views.end(), reinterpret_cast<WebKitWebView*>(gone)),
                views.end());
}

// Used for the first view only; later views take the same settings object from the related view.
WebKitSettings* NewSettings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The inspector is on only when the variable is exactly "1"; unset or any other value leaves
    // it off.
    const char* inspector = std::getenv(kInspectorVariable);
    webkit_settings_set_enable_developer_extras(settings,
                                                inspector && std::string_view(inspector) == "1");
    webkit_settings_set_enable_javascript(settings, TRUE);
    // New-window navigations that still arrive are never loaded; DecideNavigation refuses them.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The pages load their own style sheets and scripts beside them.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    return settings;
}

WebKitUserContentManager* NewContentManager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Injected into the top frame at document start, before any page script runs, so each document
    // of every view sharing this manager finds the shim already in place.
    const std::string shim = ExternalShimScript();
    WebKitUserScript* script =
        webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager keeps its own reference to the script, so the one from webkit_user_script_new is
    // dropped here.
    webkit_user_script_unref(script);
    return manager;
}

// The engine's context, made with the first view. The page host process is the engine's only
// holder: it ends with the process when the program releases the engine.
WebKitWebContext* Context() {
    // Created on the first call and never released here; later views reach it through related-view
    // rather than by calling this.
    static WebKitWebContext* context = nullptr;
    if (!context) {
        // Nothing the pages hold needs to outlive the engine: no disk storage, no page cache.
        context = webkit_web_context_new_ephemeral();
        // The document-viewer model also keeps no page cache in memory.
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
    return context;
}

// What a window shows when its page file is missing: no script, so the client's calls into it
// find no document and do nothing.
std::string MissingPageHtml(const std::filesystem::path& file) {
    // The path is escaped before it enters the markup, so a file name holding '<' or '&' shows as
    // text instead of becoming tags.
    std::unique_ptr<gchar, decltype(&g_free)> escaped(g_markup_escape_text(file.c_str(), -1),
                                                       g_free);
    return std::string("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                       "<title>누리보</title></head>"
                       "<body style=\"font: 14px sans-serif; margin: 16px; color: #333\">"
                       "<p>화면 파일이 없어 표시할 수 없습니다.</p>"
                       "<p style=\"word-break: break-all; color: #777\">") +
           escaped.get() + "</p></body></html>";
}

// The address that loading HTML with no base address reports; DecideNavigation lets it through
// only while the missing-file page is shown.
constexpr const char* kBlankUri = "about:blank";

WebKitWebView* NewView() {
    auto& views = LiveViews();
    GObject* view = nullptr;
    // The first view brings the context, settings and content manager; the view takes its own
    // references to them, so the local ones are dropped right after.
    if (views.empty()) {
        WebKitSettings* settings = NewSettings();
        WebKitUserContentManager* manager = NewContentManager();
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings",
                                     settings, "user-content-manager", manager, nullptr));
        g_object_unref(settings);
        g_object_unref(manager);
    } else {
        // Later views relate to the oldest live view: related-view places them in that view's
        // context and web process, and they reuse its settings and manager.
        WebKitWebView* related = views.front();
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                     webkit_web_view_get_settings(related), "user-content-manager",
                                     webkit_web_view_get_user_content_manager(related), nullptr));
    }
    // Sinking makes this reference the container's own, released in the destructor, so the view
    // survives being packed into and removed from the window.
    g_object_ref_sink(view);
    // Whoever releases the view last, the weak reference takes it out of LiveViews at that moment.
    g_object_weak_ref(view, ForgetView, nullptr);
    views.push_back(WEBKIT_WEB_VIEW(view));
    return WEBKIT_WEB_VIEW(view);
}

std::string FileUri(const std::filesystem::path& file) {
    std::error_code ignored;
    // A file address needs an absolute path; a failure here is ignored, and a null result comes
    // back as an empty string, which LoadPage treats like a missing file.
    const std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    std::unique_ptr<gchar, decltype(&g_free)> uri(
        g_filename_to_uri(absolute.c_str(), nullptr, nullptr), g_free);
    return uri ? uri.get() : "";
}

// Text for the log line only; any value not listed falls through to "ended".
const char* ReasonText(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "was terminated";
    }
    return "ended";
}

}  // namespace

// The reply is given inside the call, so every call through an IWebExternal is answered before
// Dispatch returns; external is captured by reference and must outlive the container.
TExternalContainer::TExternalContainer(TFormId form, IWebExternal& external, TLogger log)
    : TExternalContainer(
          form,
          [&external](TFormId caller, const TBridgeCall& call,
                      const std::shared_ptr<TBridgeReply>& reply) {
              reply->Result(external.Invoke(call.method, call.args, caller));
          },
          std::move(log)) {}

TExternalContainer::TExternalContainer(TFormId form, TCallHandler onCall, TLogger log)
    : m_form(form), m_onCall(std::move(onCall)), m_log(std::move(log)) {
    m_view = NewView();
    m_cancellable = g_cancellable_new();
    // The view is tagged before the handlers are connected, so Dispatch can find this container
    // from the very first page call.
    g_object_set_data(G_OBJECT(m_view), kContainerKey, this);
    // Dispatch is static; it finds the container through the view a call came from.
    RegisterBridgeScheme(webkit_web_view_get_context(m_view), &TExternalContainer::Dispatch);
    ConnectSignals();
}

TExternalContainer::~TExternalContainer() {
    // Pending script runs are cancelled before anything else is torn down.
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    // Disconnected and untagged before the unref, because the window may still hold the view after
    // the container is gone.
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_set_data(G_OBJECT(m_view), kContainerKey, nullptr);
    g_object_unref(m_view);
}

TExternalContainer::TLogger TExternalContainer::DefaultLogger() {
    return [](std::string_view text) { WriteLog(text); };
}

TExternalContainer* TExternalContainer::FromView(WebKitWebView* view) {
    // A view made elsewhere, or whose container is gone, carries no tag and gives nullptr.
    return view ? static_cast<TExternalContainer*>(g_object_get_data(G_OBJECT(view), kContainerKey))
                : nullptr;
}

void TExternalContainer::ConnectSignals() {
    g_signal_connect(m_view, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
}

void TExternalContainer::LoadPage(const std::filesystem::path& file) {
    // The path is kept even when the file is missing, so Reload and crash reloads retry the same
    // path; a fresh load also clears any pending reload.
    m_pageFile = file;
    m_needsReload = false;
    std::error_code ec;
    // A missing path, a directory or a stat error all give an empty address; passing ec keeps
    // is_regular_file from throwing.
    m_pageUri = std::filesystem::is_regular_file(file, ec) ? FileUri(file) : std::string();
    if (m_pageUri.empty()) {
        // A page of our own that says so, and whose load completes like any other: what waits
        // for the load still runs. It holds no script, so calls into it find no document (where
        // the engine's error page would fail each of them with a box).
        Log("Page file not found: " + file.string());
        // This flag is what lets DecideNavigation pass the about:blank load of the HTML below.
        m_builtInPage = true;
        const std::string html = MissingPageHtml(file);
        webkit_web_view_load_html(m_view, html.c_str(), nullptr);
        return;
    }
    m_builtInPage = false;
    webkit_web_view_load_uri(m_view, m_pageUri.c_str());
}

void TExternalContainer::Reload() {
    // Before any LoadPage there is no file, and nothing happens.
    if (!m_pageFile.empty()) {
        LoadPage(m_pageFile);
    }
}

bool TExternalContainer::HasDocument() const {
    // Empty before the first commit and after the web process ends; about:blank is what the
    // missing-file page commits, and it has no script to call.
    return !m_documentUri.empty() && m_documentUri != "about:blank";
}

void TExternalContainer::RunScript(const std::string& script, TScriptDone done,
                                   TScriptValue value) {
    if (!HasDocument()) {
        if (done) {
            done({TScriptOutcome::NoDocument, {}, std::nullopt});
        }
        return;
    }
    RunPageScript(
        m_view, script, m_cancellable,
        [this, done = std::move(done)](const TScriptResult& result) {
            // An exception from done is logged and stops here, so it never unwinds into the script
            // runner's completion.
            try {
                if (done) {
                    done(result);
                }
            } catch (const std::exception& e) {
                Log(std::string("Script completion failed: ") + ErrorMessage(e));
            }
        },
        value);
}

void TExternalContainer::Dispatch(WebKitWebView* view, const TBridgeCall& call,
                                  std::shared_ptr<TBridgeReply> reply) {
    // The bridge scheme serves every view, so the view a call came from is the only way to reach
    // its container.
    TExternalContainer* self = FromView(view);
    if (!self || !self->m_onCall) {
        // A call from a view without a container, or from one built without a handler, is refused
        // by throwing.
        throw Exception("This page has no client");
    }
    // The container may be gone when the handler returns (a call can close its own window).
    const TCallHandler onCall = self->m_onCall;
    onCall(self->m_form, call, reply);
}

gboolean TExternalContainer::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                           WebKitHitTestResult*, gpointer) {
    return TRUE;  // handled: no menu of the browser's own over the pages
}

gboolean TExternalContainer::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer self) {
    // Response decisions (what to do with a fetched reply) keep the view's default handling; only
    // navigations and new-window requests are checked here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto* container = static_cast<TExternalContainer*>(self);
    try {
        return container->DecideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision),
                                           type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    } catch (const std::exception& e) {
        container->Log(std::string("Navigation check failed: ") + ErrorMessage(e));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

bool TExternalContainer::DecideNavigation(WebKitNavigationPolicyDecision* decision,
                                          bool newWindow) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without an address is judged as the empty string.
    const std::string uri = raw ? raw : "";
    // The missing-file page has no page address to compare against, so its about:blank load passes
    // by flag; in a new window it is refused like anything else.
    if (m_builtInPage && uri == kBlankUri && !newWindow) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    // Every other address is judged against the page's own file address; a new-window request is
    // never loaded, even when the verdict is LoadInPage.
    const TNavigationVerdict verdict = ClassifyNavigation(uri, m_pageUri);
    if (verdict == TNavigationVerdict::LoadInPage && !newWindow) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    // From here the navigation is always refused and true returned; the verdict only picks what
    // happens instead. An OpenInBrowser link with no link handler is dropped silently, while
    // LoadInPage in a new window is logged as refused.
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (verdict == TNavigationVerdict::OpenInBrowser && m_onLink) {
        m_onLink(uri);
    } else if (verdict == TNavigationVerdict::ShowList) {
        if (m_onShowList) {
            m_onShowList();
        }
    } else if (verdict != TNavigationVerdict::OpenInBrowser) {
        Log("Navigation refused: " + uri);
    }
    return true;
}

void TExternalContainer::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* container = static_cast<TExternalContainer*>(self);
    try {
        // The address is stored before the handler runs, so HasDocument already answers for the
        // new document inside it.
        if (event == WEBKIT_LOAD_COMMITTED) {
            const char* uri = webkit_web_view_get_uri(view);
            container->m_documentUri = uri ? uri : "";
            if (container->m_onDocument) {
                container->m_onDocument(container->m_documentUri);
            }
        } else if (event == WEBKIT_LOAD_FINISHED && container->m_onLoaded) {
            container->m_onLoaded();
        }
    } catch (const std::exception& e) {
        // A throwing handler is logged here and does not reach the view's signal emission.
        container->Log(std::string("Page load handler failed: ") + ErrorMessage(e));
    }
}

void TExternalContainer::OnWebProcessTerminated(WebKitWebView* view,
                                                WebKitWebProcessTerminationReason reason,
                                                gpointer self) {
    auto* container = static_cast<TExternalContainer*>(self);
    // Cleared first, so any RunScript from here on, including one made from the document handler,
    // answers NoDocument.
    container->m_documentUri.clear();
    container->Log(std::string("The page's web process ") + ReasonText(reason));
    if (container->m_onDocument) {
        container->m_onDocument(std::string());
    }
    // A page on screen comes back now; a hidden one when its window next shows.
    container->m_needsReload = true;
    // Mapped is the on-screen test; m_needsReload stays set until the next LoadPage clears it.
    if (gtk_widget_get_mapped(GTK_WIDGET(view))) {
        container->ReloadAfterCrash();
    }
}

void TExternalContainer::ReloadAfterCrash() {
    const gint64 now = g_get_monotonic_time();
    // Entries older than 60 seconds are dropped first. For example, crashes at 0 s, 20 s and 40 s
    // fill the list; one at 50 s finds three and is refused; one at 70 s drops the 0 s entry,
    // finds two and reloads.
    std::erase_if(m_recentReloads, [now](gint64 at) { return now - at > kCrashReloadWindowUs; });
    // Having no page file yet is handled the same way as too many recent reloads.
    if (m_pageFile.empty() || m_recentReloads.size() >= kMaxCrashReloads) {
        Log("Page not reloaded until its window shows again: " + m_pageFile.string());
        return;
    }
    // Recorded before Reload, so this reload counts against the limit for the next crash.
    m_recentReloads.push_back(now);
    Reload();
}

void TExternalContainer::Log(std::string_view text) const {
    // A container built with an empty logger logs nothing.
    if (m_log) {
        m_log(text);
    }
}

}  // namespace nuvik
