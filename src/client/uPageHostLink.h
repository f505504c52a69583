// The program's side of the page host process (the process that holds the web views): the page
// it holds for each window, script runs waiting for their outcome, and the page calls it forwards,
// answered here by the scripting object. Bytes come in through Received and go out through the
// sender, so all of it runs without a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "uForms.h"
#include "uPageHostWire.h"
#include "uPageScriptHost.h"
#include "uWebExternal.h"

namespace nuvik {

// The fields both ends of the link write and read the same way.
inline constexpr std::string_view kWireYes = "1";
inline constexpr std::string_view kWireNo = "0";
std::string FormField(TFormId form);
TFormId FormOfField(std::string_view field);  // EWireError for no window of the program
std::string_view OutcomeField(TScriptOutcome outcome);
TScriptOutcome OutcomeOfField(std::string_view field);         // EWireError for an unknown outcome
std::string NumberField(const std::optional<double>& number);  // "" for none
std::optional<double> NumberOfField(std::string_view field);

class TPageHostLink;

// One window's page in the page host process. Dropping it closes the page there.
class TRemotePage : public IPageScriptHost {
public:
    ~TRemotePage() override;
    TRemotePage(const TRemotePage&) = delete;
    TRemotePage& operator=(const TRemotePage&) = delete;

    TFormId Form() const { return m_form; }
    // Whether the page's document is there to run script in: committed and loaded. Scripts meant
    // for a page still loading would find its functions missing; its load's end brings the state.
    bool HasDocument() const;
    // Whether the page must be loaded again before it shows anything: its web process ended.
    bool NeedsReload() const { return m_needsReload || HostGone(); }
    // Whether the process that held the page is gone; only a new page helps then.
    bool HostGone() const;

    void LoadPage(const std::filesystem::path& file);
    void Reload();
    void RunScript(const std::string& script, TScriptDone done,
                   TScriptValue value = TScriptValue::Discard) override;

    void SetLinkHandler(std::function<void(const std::string& uri)> handler) {
        m_onLink = std::move(handler);
    }
    void SetShowListHandler(std::function<void()> handler) { m_onShowList = std::move(handler); }
    void SetLoadFinishedHandler(std::function<void()> handler) { m_onLoaded = std::move(handler); }

private:
    friend class TPageHostLink;
    TRemotePage(TPageHostLink& link, TFormId form, IWebExternal& external, unsigned generation);

    TPageHostLink& m_link;
    TFormId m_form;
    IWebExternal& m_external;
    unsigned m_generation;
    std::filesystem::path m_pageFile;
    std::string m_documentUri;
    bool m_documentLoaded = false;
    bool m_needsReload = false;
    std::function<void(const std::string&)> m_onLink;
    std::function<void()> m_onShowList;
    std::function<void()> m_onLoaded;
};

class TPageHostLink {
public:
    using TSender = std::function<void(std::string frame)>;
    using TLogger = std::function<void(std::string_view text)>;

    TPageHostLink(TSender send, TLogger log);
    ~TPageHostLink();
    TPageHostLink(const TPageHostLink&) = delete;
    TPageHostLink& operator=(const TPageHostLink&) = delete;

    // A new page host process runs: what is sent from now on goes to it.
    void HostStarted();
    // The page host process is gone: its pages lose their documents, their script runs end as
    // "no document", and calls still being answered are not answered.
    void HostEnded();
    bool HostRunning() const { return m_running; }

    // A page for form, drawn into the X window socketWindow. Pages of one form replace each
    // other in the host.
    std::unique_ptr<TRemotePage> Open(TFormId form, std::uint64_t socketWindow,
                                      IWebExternal& external);
    // Bytes from the host, in order. False when they make no sense: the host cannot be trusted
    // and must be stopped.
    bool Received(std::string_view bytes);

    bool HasPages() const { return !m_pages.empty(); }
    // Whether a page call is being answered now (a box may be up inside it).
    bool CallInProgress() const { return m_callsInProgress > 0; }

private:
    friend class TRemotePage;
    struct TPendingScript {
        TFormId Form;
        TScriptDone Done;
    };

    void Send(TWireKind kind, const std::vector<std::string_view>& fields);
    void Closed(TRemotePage& page);
    void Handle(const TWireMessage& message);
    void HandleCall(const TWireMessage& message);
    void HandleScriptDone(const TWireMessage& message);
    TRemotePage* PageOf(std::string_view formField) const;
    void Log(std::string_view text) const;

    TSender m_send;
    TLogger m_log;
    TWireReader m_reader;
    bool m_running = false;
    unsigned m_generation = 0;
    std::map<int, TRemotePage*> m_pages;
    std::map<std::uint64_t, TPendingScript> m_scripts;
    std::uint64_t m_nextScript = 1;
    int m_callsInProgress = 0;
};

}  // namespace nuvik
