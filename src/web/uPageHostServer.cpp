/*
 * Runs the page host's end of the link. The wire reader frames the program's bytes, and each
 * message opens, loads, scripts or closes a form's page, or answers a forwarded call. Each open
 * page pairs a GtkPlug embedded in the program's socket window with a container, keyed by form
 * number. Container events go back as messages tagged with the form. A forwarded page call gets a
 * new id, and its shared reply waits in m_calls until an Answer with that id arrives; answers with
 * unknown ids are dropped.
 */
#include "uPageHostServer.h"

#include <gtk/gtkx.h>

#include <exception>
#include <utility>
#include <vector>

#include "uErrors.h"
#include "uLog.h"
#include "uPageHostLink.h"

namespace nuvik {

namespace {

// Forms are numbered from 0 up to frmMSG01, so the destructor tries every possible form number.
constexpr int kLastForm = static_cast<int>(TFormId::frmMSG01);

}  // namespace

TPageHostServer::TPageHostServer(TSender send) : m_send(std::move(send)) {}

TPageHostServer::~TPageHostServer() {
    for (int form = 0; form <= kLastForm; ++form) {
        Close(static_cast<TFormId>(form));
    }
}

// Handles every message the reader yields; an EWireError stops the rest of the batch and returns
// false, while messages already handled keep their effect.
bool TPageHostServer::Received(std::string_view bytes) {
    try {
        m_reader.Append(bytes);
        while (std::optional<TWireMessage> message = m_reader.Next()) {
            Handle(*message);
        }
        return true;
    } catch (const EWireError& e) {
        WriteLog(std::string("The page host got what cannot be read: ") + ErrorMessage(e));
        return false;
    }
}

void TPageHostServer::Handle(const TWireMessage& message) {
    switch (message.Kind) {
        case TWireKind::Open:
            RequireFields(message, 2);
            Open(FormOfField(message.Fields[0]), WireNumber(message.Fields[1]));
            break;
        case TWireKind::Load:
            RequireFields(message, 2);
            if (TExternalContainer* container = ContainerOf(FormOfField(message.Fields[0]))) {
                container->LoadPage(message.Fields[1]);
            }
            break;
        case TWireKind::Script:
            RunScript(message);
            break;
        case TWireKind::Close:
            RequireFields(message, 1);
            Close(FormOfField(message.Fields[0]));
            break;
        case TWireKind::Answer:
            Answer(message);
            break;
        // Thrown as EWireError so that Received turns it into false.
        default:
            throw EWireError("page host message the page host does not take");
    }
}

// Opening a form that is already open closes its old page first, so one form never has two plugs.
void TPageHostServer::Open(TFormId form, std::uint64_t socketWindow) {
    Close(form);
    THostedPage page;
    page.Container = std::make_unique<TExternalContainer>(
        form,
        [this](TFormId caller, const TBridgeCall& call,
               const std::shared_ptr<TBridgeReply>& reply) { ForwardCall(caller, call, reply); });
    TExternalContainer& container = *page.Container;
    container.SetLinkHandler([this, form](const std::string& uri) {
        Send(TWireKind::Link, {FormField(form), uri});
    });
    container.SetShowListHandler([this, form] { Send(TWireKind::ShowList, {FormField(form)}); });
    container.SetLoadFinishedHandler(
        [this, form] { Send(TWireKind::Finished, {FormField(form)}); });
    // An empty address means the page lost its document, sent as Terminated; otherwise Committed
    // carries the new address.
    container.SetDocumentHandler([this, form](const std::string& uri) {
        if (uri.empty()) {
            Send(TWireKind::Terminated, {FormField(form)});
        } else {
            Send(TWireKind::Committed, {FormField(form), uri});
        }
    });
    page.Plug = gtk_plug_new(static_cast<Window>(socketWindow));
    gtk_container_add(GTK_CONTAINER(page.Plug), container.Widget());
    // Covers the program's window going away on its own; Close disconnects this handler before it
    // destroys the plug itself.
    g_signal_connect(page.Plug, "destroy", G_CALLBACK(&TPageHostServer::OnPlugDestroyed), this);
    gtk_widget_show_all(page.Plug);
    m_pages.emplace(static_cast<int>(form), std::move(page));
}

void TPageHostServer::Close(TFormId form) {
    const auto it = m_pages.find(static_cast<int>(form));
    if (it == m_pages.end()) {
        return;
    }
    // The entry leaves the map before teardown, so nothing looked up during destruction finds the
    // page.
    THostedPage page = std::move(it->second);
    m_pages.erase(it);
    g_signal_handlers_disconnect_by_data(page.Plug, this);
    // The web view is taken out of the plug before the container that owns it is reset, and the
    // empty plug is destroyed last.
    gtk_container_remove(GTK_CONTAINER(page.Plug), page.Container->Widget());
    page.Container.reset();
    gtk_widget_destroy(page.Plug);
}

void TPageHostServer::OnPlugDestroyed(GtkWidget* plug, gpointer self) {
    // The program's window went away without closing its page first.
    auto* server = static_cast<TPageHostServer*>(self);
    // Erasing invalidates the loop's iterator, hence the return right after it.
    for (auto& [form, page] : server->m_pages) {
        if (page.Plug == plug) {
            g_signal_handlers_disconnect_by_data(plug, server);
            page.Plug = nullptr;
            server->m_pages.erase(form);
            return;
        }
    }
}

TExternalContainer* TPageHostServer::ContainerOf(TFormId form) const {
    const auto it = m_pages.find(static_cast<int>(form));
    return it == m_pages.end() ? nullptr : it->second.Container.get();
}

// Fields are form, script id, keep-value flag and script text; the id is echoed in ScriptDone, and
// a form with no page answers NoDocument with empty message and number.
void TPageHostServer::RunScript(const TWireMessage& message) {
    RequireFields(message, 4);
    const TFormId form = FormOfField(message.Fields[0]);
    const std::string id = message.Fields[1];
    TExternalContainer* container = ContainerOf(form);
    if (!container) {
        Send(TWireKind::ScriptDone, {id, OutcomeField(TScriptOutcome::NoDocument), "", ""});
        return;
    }
    container->RunScript(
        message.Fields[3],
        [this, id](const TScriptResult& result) {
            Send(TWireKind::ScriptDone,
                 {id, OutcomeField(result.outcome), result.message, NumberField(result.number)});
        },
        message.Fields[2] == kWireYes ? TScriptValue::Keep : TScriptValue::Discard);
}

void TPageHostServer::ForwardCall(TFormId form, const TBridgeCall& call,
                                  const std::shared_ptr<TBridgeReply>& reply) {
    // Ids start at 1 and only grow, so a late answer for a finished call never matches a newer
    // one.
    const std::uint64_t id = m_nextCall++;
    const std::string idText = std::to_string(id);
    const std::string formText = FormField(form);
    std::vector<std::string_view> fields{idText, formText, call.method};
    fields.insert(fields.end(), call.args.begin(), call.args.end());
    // Throws, and so fails the call, when it cannot be sent at all.
    std::string frame = EncodeWireMessage(TWireKind::Call, fields);
    // Stored only after encoding succeeded, so a call that cannot be encoded leaves no entry
    // behind.
    m_calls.emplace(id, reply);
    m_send(std::move(frame));
}

// Fields are call id, success flag and text; the reply is taken out of m_calls before answering,
// so a repeated answer for the same id is dropped.
void TPageHostServer::Answer(const TWireMessage& message) {
    RequireFields(message, 3);
    const auto it = m_calls.find(WireNumber(message.Fields[0]));
    if (it == m_calls.end()) {
        return;
    }
    const std::shared_ptr<TBridgeReply> reply = std::move(it->second);
    m_calls.erase(it);
    if (message.Fields[1] == kWireYes) {
        reply->Result(message.Fields[2]);
    } else {
        reply->Failure(message.Fields[2]);
    }
}

// Failures are only logged, since these notices have no caller to report to.
void TPageHostServer::Send(TWireKind kind, const std::vector<std::string_view>& fields) {
    try {
        m_send(EncodeWireMessage(kind, fields));
    } catch (const std::exception& e) {
        WriteLog(std::string("The page host could not tell the program: ") + ErrorMessage(e));
    }
}

}  // namespace nuvik
