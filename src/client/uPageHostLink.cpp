/*
 * Turns window ids, script outcomes and numbers into text fields and back, and lets each
 * TRemotePage drive one window's page in a page host reached through the m_send callback.
 * TPageHostLink keeps one registered page per form and the completions of scripts sent but not yet
 * answered, keyed by script id. A generation counter, raised by HostStarted and HostEnded, marks
 * every page opened under an earlier host as gone. Received feeds bytes to the wire reader and
 * handles whole messages one at a time: calls go to the page's IWebExternal and are answered,
 * script completions go to their callbacks, and page events update the page's document state.
 */
#include "uPageHostLink.h"

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

namespace nuvik {

namespace {

constexpr std::string_view kBlankUri = "about:blank";
constexpr std::string_view kTextNoPage = "This page has no client";
constexpr std::size_t kNumberTextCapacity = 32;
// The highest form number FormOfField accepts; any larger value is rejected rather than cast to
// TFormId.
constexpr auto kLastForm = static_cast<std::uint64_t>(TFormId::frmMSG01);

}  // namespace

// ---- the fields ----

std::string FormField(TFormId form) {
    return std::to_string(static_cast<int>(form));
}

// WireNumber parses the field, and a value from 0 to kLastForm becomes a TFormId. An EWireError
// from here ends up in Received, which then returns false.
TFormId FormOfField(std::string_view field) {
    const std::uint64_t form = WireNumber(field);
    if (form > kLastForm) {
        throw EWireError("page host message for an unknown window");
    }
    return static_cast<TFormId>(form);
}

std::string_view OutcomeField(TScriptOutcome outcome) {
    switch (outcome) {
        case TScriptOutcome::Ok:
            return "0";
        case TScriptOutcome::Failed:
            return "1";
        case TScriptOutcome::NoDocument:
            return "2";
    }
    // Reached only for a value outside the enum, which is sent as a failure.
    return "1";
}

TScriptOutcome OutcomeOfField(std::string_view field) {
    switch (WireNumber(field)) {
        case 0:
            return TScriptOutcome::Ok;
        case 1:
            return TScriptOutcome::Failed;
        case 2:
            return TScriptOutcome::NoDocument;
        default:
            throw EWireError("page host message with a bad outcome");
    }
}

// No number, or one that cannot be written, gives an empty field, which NumberOfField reads back
// as nullopt.
std::string NumberField(const std::optional<double>& number) {
    if (!number) {
        return {};
    }
    char text[kNumberTextCapacity];
    const auto [end, error] = std::to_chars(text, text + sizeof text, *number);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// The whole field must parse: "2.5" gives 2.5, while "" or "2.5x" gives nullopt.
std::optional<double> NumberOfField(std::string_view field) {
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// ---- a page ----

TRemotePage::TRemotePage(TPageHostLink& link, TFormId form, IWebExternal& external,
                         unsigned generation)
    : m_link(link), m_form(form), m_external(external), m_generation(generation) {}

TRemotePage::~TRemotePage() {
    m_link.Closed(*this);
}

// A page opened when the generation was 3 is gone once HostEnded raises it to 4, even if a new
// host then starts.
bool TRemotePage::HostGone() const {
    return m_generation != m_link.m_generation || !m_link.m_running;
}

bool TRemotePage::HasDocument() const {
    // An empty or about:blank address counts as no document, and a committed one counts only after
    // Finished has set m_documentLoaded.
    return !HostGone() && m_documentLoaded && !m_documentUri.empty() && m_documentUri != kBlankUri;
}

void TRemotePage::LoadPage(const std::filesystem::path& file) {
    // The file is kept even while the host is gone, so Reload can send it again to a later host.
    m_pageFile = file;
    m_needsReload = false;
    if (!HostGone()) {
        m_link.Send(TWireKind::Load, {FormField(m_form), file.string()});
    }
}

void TRemotePage::Reload() {
    if (!m_pageFile.empty()) {
        LoadPage(m_pageFile);
    }
}

void TRemotePage::RunScript(const std::string& script, TScriptDone done, TScriptValue value) {
    // Without a document the completion runs at once, before RunScript returns, and nothing is
    // sent.
    if (!HasDocument()) {
        if (done) {
            done({TScriptOutcome::NoDocument, {}, std::nullopt});
        }
        return;
    }
    // The pending entry is registered before the send, keyed by an id unique within this link; the
    // fields go out as form, id, keep flag, script.
    const std::uint64_t id = m_link.m_nextScript++;
    m_link.m_scripts.emplace(id, TPageHostLink::TPendingScript{m_form, std::move(done)});
    m_link.Send(TWireKind::Script, {FormField(m_form), std::to_string(id),
                                    value == TScriptValue::Keep ? kWireYes : kWireNo, script});
}

// ---- the link ----

TPageHostLink::TPageHostLink(TSender send, TLogger log)
    : m_send(std::move(send)), m_log(std::move(log)) {}

TPageHostLink::~TPageHostLink() = default;

void TPageHostLink::HostStarted() {
    ++m_generation;
    m_running = true;
    // A fresh reader, so bytes left over from the last host are never joined to the new host's
    // stream.
    m_reader = TWireReader();
}

void TPageHostLink::HostEnded() {
    if (!m_running) {
        return;
    }
    m_running = false;
    ++m_generation;
    for (auto& [form, page] : m_pages) {
        page->m_documentUri.clear();
    }
    // The outcome is unknown; like a page that went away, nothing is reported as failed.
    auto scripts = std::move(m_scripts);
    m_scripts.clear();
    for (auto& [id, pending] : scripts) {
        if (pending.Done) {
            try {
                pending.Done({TScriptOutcome::NoDocument, {}, std::nullopt});
            } catch (const std::exception& e) {
                Log(std::string("Script completion failed: ") + ErrorMessage(e));
            }
        }
    }
}

std::unique_ptr<TRemotePage> TPageHostLink::Open(TFormId form, std::uint64_t socketWindow,
                                                 IWebExternal& external) {
    // The page takes the current generation, and it replaces any page of the same form in m_pages;
    // the replaced page's destructor then finds itself unregistered and sends no Close.
    std::unique_ptr<TRemotePage> page(new TRemotePage(*this, form, external, m_generation));
    m_pages[static_cast<int>(form)] = page.get();
    Send(TWireKind::Open, {FormField(form), std::to_string(socketWindow)});
    return page;
}

void TPageHostLink::Closed(TRemotePage& page) {
    const auto it = m_pages.find(static_cast<int>(page.m_form));
    if (it == m_pages.end() || it->second != &page) {
        return;  // replaced by a newer page of the same window, or never registered
    }
    m_pages.erase(it);
    // Pending scripts of this form are dropped without their completions being called.
    std::erase_if(m_scripts, [&](const auto& entry) { return entry.second.Form == page.m_form; });
    if (!page.HostGone()) {
        Send(TWireKind::Close, {FormField(page.m_form)});
    }
}

void TPageHostLink::Send(TWireKind kind, const std::vector<std::string_view>& fields) {
    // While no host runs, every message is dropped.
    if (m_running && m_send) {
        m_send(EncodeWireMessage(kind, fields));
    }
}

bool TPageHostLink::Received(std::string_view bytes) {
    try {
        m_reader.Append(bytes);
        // If a handler ends or restarts the host, the generation changes and the loop stops
        // reading from the old stream.
        const unsigned generation = m_generation;
        // One message at a time: a page call may run a nested main loop (a box) that brings
        // the next bytes in before it returns.
        while (m_running && generation == m_generation) {
            std::optional<TWireMessage> message = m_reader.Next();
            if (!message) {
                break;
            }
            Handle(*message);
        }
        return true;
    } catch (const EWireError& e) {
        Log(std::string("The page host sent what cannot be read: ") + ErrorMessage(e));
        return false;
    }
}

TRemotePage* TPageHostLink::PageOf(std::string_view formField) const {
    const auto it = m_pages.find(static_cast<int>(FormOfField(formField)));
    return it == m_pages.end() ? nullptr : it->second;
}

void TPageHostLink::Handle(const TWireMessage& message) {
    switch (message.Kind) {
        case TWireKind::Call:
            HandleCall(message);
            return;
        case TWireKind::ScriptDone:
            HandleScriptDone(message);
            return;
        default:
            break;
    }
    // Apart from calls and script completions, every message names its window in the first field.
    RequireFields(message, 1);
    TRemotePage* page = PageOf(message.Fields[0]);
    if (!page) {
        return;  // a page closed here before the host heard of it
    }
    // A failing page callback is only logged, so it does not end the link; EWireError still
    // reaches Received, which reports unreadable input.
    try {
        switch (message.Kind) {
            case TWireKind::Committed:
                // A new document has been committed but not loaded; HasDocument stays false until
                // Finished.
                RequireFields(message, 2);
                page->m_documentUri = message.Fields[1];
                page->m_documentLoaded = false;
                page->m_needsReload = false;
                break;
            case TWireKind::Finished:
                page->m_documentLoaded = true;
                if (page->m_onLoaded) {
                    page->m_onLoaded();
                }
                break;
            case TWireKind::Terminated:
                page->m_documentUri.clear();
                page->m_documentLoaded = false;
                // The page's renderer ended, so the page is marked as needing its file loaded
                // again.
                page->m_needsReload = true;
                break;
            case TWireKind::Link:
                RequireFields(message, 2);
                if (page->m_onLink) {
                    page->m_onLink(message.Fields[1]);
                }
                break;
            case TWireKind::ShowList:
                if (page->m_onShowList) {
                    page->m_onShowList();
                }
                break;
            default:
                throw EWireError("page host message the program does not take");
        }
    } catch (const EWireError&) {
        throw;
    } catch (const std::exception& e) {
        Log(std::string("Page event handler failed: ") + ErrorMessage(e));
    }
}

void TPageHostLink::HandleCall(const TWireMessage& message) {
    // The fields are the call id, the form, the method name, then the arguments from the fourth
    // field on.
    RequireFields(message, 3);
    const std::string id = message.Fields[0];
    TRemotePage* page = PageOf(message.Fields[1]);
    const unsigned generation = m_generation;
    std::string answer;
    bool ok = false;
    try {
        if (!page) {
            throw Exception(std::string(kTextNoPage));
        }
        const std::vector<std::string> args(message.Fields.begin() + 3, message.Fields.end());
        // The page may be gone when Invoke returns (a call can close its own window).
        IWebExternal& external = page->m_external;
        const TFormId form = page->m_form;
        // m_callsInProgress counts calls still inside Invoke, nested ones included, and it is
        // decremented on both the normal and the throwing path.
        ++m_callsInProgress;
        try {
            answer = external.Invoke(message.Fields[2], args, form);
            ok = true;
        } catch (...) {
            --m_callsInProgress;
            throw;
        }
        --m_callsInProgress;
    } catch (const std::exception& e) {
        answer = ErrorMessage(e);
    } catch (...) {
        answer = "Unexpected failure";
    }
    // A host that ended meanwhile waits for nothing; a new one never asked.
    if (generation == m_generation) {
        Send(TWireKind::Answer, {id, ok ? kWireYes : kWireNo, answer});
    }
}

void TPageHostLink::HandleScriptDone(const TWireMessage& message) {
    // The fields are the script id, outcome, message and number.
    RequireFields(message, 4);
    const auto it = m_scripts.find(WireNumber(message.Fields[0]));
    if (it == m_scripts.end()) {
        return;  // its page was closed meanwhile
    }
    TScriptResult result;
    result.outcome = OutcomeOfField(message.Fields[1]);
    result.message = message.Fields[2];
    result.number = NumberOfField(message.Fields[3]);
    // The entry is removed before the completion runs, so a completion that starts a script or
    // closes its page finds m_scripts already updated.
    TScriptDone done = std::move(it->second.Done);
    m_scripts.erase(it);
    if (!done) {
        return;
    }
    try {
        done(result);
    } catch (const std::exception& e) {
        Log(std::string("Script completion failed: ") + ErrorMessage(e));
    }
}

void TPageHostLink::Log(std::string_view text) const {
    if (m_log) {
        m_log(text);
    }
}

}  // namespace nuvik
