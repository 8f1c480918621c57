// The three tracker senders. Each step prepares one request, copies the values
// the previous page holds, sends it and judges the answer by its document name
// and a marker; the first step that does not get its page ends the flow with
// the step's result code.
#include "reporting/web/tracker_report.h"

#include <utility>

#include "reporting/web/html_form.h"
#include "tracing/util/text_helpers.h"

namespace reporting {

namespace {

using Kind = THTTPRequestKind;

// Runs a flow on an open connection and closes it (stages 8 and 9) however the
// flow ends; a failing close after a normal end is raised to the caller.
template <typename Flow>
TrackerResultCode WithConnection(const TConnectionClass& connectionClass, const TTrackerReport& report, Flow flow) {
    // Opened outside the try: when connectionClass raises, there is no connection to close and the
    // exception goes straight to the caller.
    std::unique_ptr<THTTPConnectionBase> connection = connectionClass(report.Address, report.ProxyAddress);
    TrackerResultCode result;
    try {
        // The flow borrows the connection by reference; ownership stays here, so it outlives every
        // step of the flow.
        result = flow(*connection);
    } catch (...) {
        // An exception from Close is swallowed here, because it would otherwise replace the one
        // the flow raised, which is the one the caller needs to see.
        try {
            connection->Close();
        } catch (...) {
        }
        throw;
    }
    // Stands after the try, so a Close that raises does not land in the handler above and is not
    // called a second time. The result is lost in that case, since the exception leaves in its
    // place.
    connection->Close();
    return result;
}

// The first line of that name decides: with "component=" ahead of "component=Core" the answer is
// false. A missing name and an empty value give the same answer, which is what the component
// fallback of the Bugzilla sender needs.
bool FieldHasValue(const std::vector<std::string>& fields, const std::string& name) {
    for (const auto& line : fields) {
        const auto [n, v] = SplitFieldLine(line);
        if (n == name) return !v.empty();
    }
    return false;
}

// Unlike FieldHasValue, an entry with an empty value counts as present here.
bool HasField(const std::vector<std::string>& fields, const std::string& name) {
    for (const auto& line : fields)
        if (SplitFieldLine(line).first == name) return true;
    return false;
}

// Replaces the first entry of that name or adds one; an empty value removes it.
void SetFieldValue(std::vector<std::string>& fields, const std::string& name, const std::string& value) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (SplitFieldLine(*it).first != name) continue;
        if (value.empty()) fields.erase(it);
        else *it = name + "=" + value;
        // Leaves at once, because erase has invalidated the iterator; further entries of the same
        // name stay untouched.
        return;
    }
    // An empty value for a name that has no entry leaves the list as it was.
    if (!value.empty()) fields.push_back(name + "=" + value);
}

// Asks about the text alone and gives no document name, so it fits questions about a page whose
// document was already checked by the step that fetched it.
bool BodyHolds(const THTTPConnectionBase& c, const std::string& text) { return c.ResponseMatches("", text, ""); }

void AddFilePart(THTTPConnectionBase& c, const std::string& field, const std::string& attachment) {
    // File parts are kept apart from the form fields as "field=attachment" lines. Without an
    // attachment no part is added, so the request carries no empty file.
    if (!attachment.empty()) c.FileParts.push_back(field + "=" + attachment);
}

// The text after `marker` up to the next double quotation mark (exact case); empty when none.
std::string QuotedTextAfter(const std::string& page, const std::string& marker) {
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    // The marker itself is skipped. With the marker components[0] = " and a page holding
    // components[0] = "Core"; the result is Core.
    const std::size_t from = at + marker.size();
    const std::size_t end = page.find('"', from);
    // Without a closing quotation mark the rest of the page is returned. from is at most the
    // page's length, so substr cannot raise.
    return page.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

// The first match wins, so an earlier line hides a later one of the same name. A missing field and
// an empty one look alike to the caller.
std::string ExtraFieldValue(const std::vector<std::string>& fields, const std::string& name) {
    for (const auto& line : fields) {
        auto [n, v] = SplitFieldLine(line);
        if (n == name) return v;
    }
    return {};
}

TrackerResultCode THTTPMantisSendReport::Send(const TTrackerReport& r, THTTPResponse& response) {
    return WithConnection(ConnectionClass, r, [&](THTTPConnectionBase& c) -> TrackerResultCode {
        // The free texts go through Utf8Text once, before any request. The converted project name
        // is used twice, to pick the option and to look for it in the answer, so both must be the
        // same string.
        const std::string project = tracing::Utf8Text(r.Project);
        const std::string category = tracing::Utf8Text(r.Category);
        const std::string assignee = tracing::Utf8Text(r.Assignee);
        const std::string message = tracing::Utf8Text(r.Message);
        const std::string steps = tracing::Utf8Text(ExtraFieldValue(r.ExtraFields, "Vn_ReproduceText"));

        c.Progress(2, 0);
        c.SetRequest("login.php", Kind::rkUrlEncodedPost);
        c.AddField("return", "login_select_proj_page.php");
        c.AddField("username", r.User);
        c.AddField("password", r.Password);
        bool ok = c.SendRequest(response, false);
        // Login can end on two pages: the project choice, or directly the my_view_page when no
        // choice is asked for. Both are accepted here, and the next step tells them apart.
        const bool loggedIn = (ok && c.ResponseMatches("login_select_proj_page.php", "name=\"project_id\"", "")) ||
                              c.ResponseMatches("my_view_page.php", "bug_report_page.php\">", "");
        if (!loggedIn) return trLoginFailed;

        c.Progress(3, 0);
        // The third text of ResponseMatches must be absent from the page. A my_view_page without a
        // project list has nothing to select, so the request is skipped and ok keeps the result of
        // the login.
        if (!c.ResponseMatches("my_view_page.php", "", "<select name=\"project_id\"")) {
            c.SetRequest("set_project.php", Kind::rkUrlEncodedPost);
            // The tracker expects the option's value, while the report knows the visible name,
            // hence the lookup by label. It reads the list on the page the login returned.
            c.AddSelectFieldByLabel("project_id", project);
            ok = c.SendRequest(response, false);
        }
        // The project name must close an option's text, directly after the tag or after a space:
        // for Core both ">Core</option>" and a label ending in " Core" count. A page without a
        // project list passes as well, which covers the case where the selection above was
        // skipped.
        if (!ok || !(c.ResponseMatches("my_view_page.php", ">" + project + "</option>", "") ||
                     c.ResponseMatches("my_view_page.php", " " + project + "</option>", "") ||
                     c.ResponseMatches("my_view_page.php", "", "<select name=\"project_id\"")))
            return trSelectionFailed;

        c.Progress(4, 0);
        // The search is set through a posted filter and the answer is the bug list itself, hence
        // the different document name in the check below.
        c.SetRequest("view_all_set.php?f=3", Kind::rkUrlEncodedPost);
        c.AddField("type", "1");
        c.AddField("page_number", "1");
        c.AddField("view_type", "simple");
        c.AddSearchField("search", r.Version, r.BugId, r.ExceptionClass);
        if (!c.SendRequest(response, false) ||
            !(c.ResponseMatches("view_all_bug_page.php", "name=\"reset_query_button\"", "") ||
              c.ResponseMatches("view_all_bug_page.php", "name=\"source_query_id\"", "")))
            return trSearchFailed;

        // A link to an update page means the report is already filed; its two spellings belong to
        // the simple and the advanced form. Without either, a new report is filed and this branch
        // ends the flow on every path.
        if (!BodyHolds(c, "bug_update_page.php?bug_id=") && !BodyHolds(c, "bug_update_advanced_page.php?bug_id=")) {
            // The empty form is fetched first, because the AddInputField and AddSelectField calls
            // below copy hidden values and preselected options from the last page.
            c.SetRequest("bug_report_advanced_page.php", Kind::rkGet);
            // The form must offer a file input, since the attachment travels in the same post as
            // the text.
            if (!c.SendRequest(response, false) ||
                !c.ResponseMatches("bug_report_advanced_page.php", "name=\"file\" type=\"file\"", ""))
                return trInsertFailed;
            c.SetRequest("bug_report.php", Kind::rkMultipartPost);
            c.AddInputField("m_id");
            c.AddInputField("project_id");
            c.AddSelectFieldByLabel("handler_id", assignee);
            // The category is sent under two names, category here and category_id further down,
            // each looked up by its label.
            c.AddSelectFieldByLabel("category", category);
            c.AddField("reproducibility", "10");
            c.AddSelectField("severity");
            c.AddSelectField("priority");
            c.AddInputField("platform");
            c.AddField("os", ExtraFieldValue(r.ExtraFields, "Vn_OSType"));
            c.AddField("os_build", ExtraFieldValue(r.ExtraFields, "Vn_OSBuild"));
            c.AddField("build", r.Version);
            c.AddSummaryField("summary", r.Version, r.BugId, r.ExceptionClass);
            c.AddField("description", message);
            // Mantis takes the steps in a field of their own; the other two senders join them to
            // the message with AppendReproduceText.
            c.AddField("steps_to_reproduce", steps);
            c.AddField("additional_info", "");
            c.AddField("view_state", "10");
            c.AddInputField("report_stay");
            c.AddInputField("bug_report_token");
            c.AddSelectFieldByLabel("category_id", category);
            c.AddExtraFields(r.ExtraFields);
            AddFilePart(c, "file", r.Attachment);
            // The second argument is true on the post that completes a flow and false on the
            // requests before it. A link to the new report is the proof that it was stored.
            if (c.SendRequest(response, true) && c.ResponseMatches("bug_report.php", "href=\"view.php?id=", ""))
                return trDelivered;
            return trInsertFailed;
        }

        c.Progress(5, 0);
        // Must be read now, while the last response is still the search result; the next
        // SendRequest replaces it.
        std::string number = TextAfterMarker(c.LastResponse.Body, "bug_update_page.php?bug_id=");
        // The same two spellings as in the check that led here, so one of the two lookups meets
        // its marker.
        if (number.empty()) number = TextAfterMarker(c.LastResponse.Body, "bug_update_advanced_page.php?bug_id=");
        c.SetRequest("bug_update_page.php", Kind::rkGet);
        c.AddField("bug_id", number);
        if (!c.SendRequest(response, false) || !c.ResponseMatches("bug_update_page.php", "name=\"severity\"", ""))
            return trModifyFailed;
        // The post is prepared before the page is examined, because IncrementCounterField adds the
        // raised summary to the current request. The last response is still the edit page at this
        // point.
        c.SetRequest("bug_update.php", Kind::rkUrlEncodedPost);
        // When the counter cannot be raised, nothing is posted and the report counts as delivered.
        // This comes before the status check, so a closed report whose counter is at its limit is
        // also answered with trDelivered.
        if (!c.IncrementCounterField("summary")) return trDelivered;
        std::string status;
        // status stays empty when the page has no such list, and the report is then treated as
        // open.
        FindSelectValue(c.LastResponse.Body, "status", status);
        // Leaves with the prepared post unsent, so a closed report keeps its old counter.
        if (status == "80" || status == "90") return trClosed;
        c.AddField("bug_id", number);
        c.AddInputField("update_mode");
        // The form is posted whole, so the current selections are copied back from the page.
        // Changing this list changes what an update sends for fields the report has no opinion on.
        for (const char* name : {"category", "severity", "reproducibility", "reporter_id", "view_state", "handler_id",
                                 "priority"})
            c.AddSelectField(name);
        c.AddSelectFieldIfSet("resolution");
        for (const char* name : {"description", "additional_information", "bugnote_text"}) c.AddTextAreaField(name);
        // The build is not copied from the page: it moves to the version that produced the latest
        // report, while the summary keeps its text apart from the counter.
        c.AddField("build", r.Version);
        c.AddInputField("bug_update_token");
        c.AddSelectField("category_id");
        c.AddExtraFields(r.ExtraFields);
        // The answer may be the update page itself or the report's own page after a redirect; both
        // carry the link.
        if (c.SendRequest(response, true) && (c.ResponseMatches("bug_update.php", "href=\"view.php?id=", "") ||
                                              c.ResponseMatches("view.php", "href=\"view.php?id=", "")))
            return trDelivered;
        return trModifyFailed;
    });
}

namespace {

// "version" = the version when the page offers it as an option value, else the page's selection.
void AddBugzillaVersion(THTTPConnectionBase& c, const std::string& version) {
    // A version the tracker does not know would not be a valid choice. If the page offers 2.1 and
    // the report says 2.2, the page's own selection is sent instead.
    if (c.LastResponse.Body.find("<option value=\"" + version + "\">") != std::string::npos)
        c.AddField("version", version);
    else
        c.AddSelectField("version");
}

}  // namespace

TrackerResultCode THTTPBugzillaSendReport::Send(const TTrackerReport& r, THTTPResponse& response) {
    return WithConnection(ConnectionClass, r, [&](THTTPConnectionBase& c) -> TrackerResultCode {
        c.Progress(2, 0);
        // The login data is posted to the page for new bugs, so one request both logs in and shows
        // that the page can be reached.
        c.SetRequest("enter_bug.cgi", Kind::rkUrlEncodedPost);
        c.AddField("project", r.Project);
        c.AddField("Bugzilla_login", r.User);
        c.AddField("Bugzilla_password", r.Password);
        // Either marker shows a session: a relogin link or a logout link, depending on the page
        // layout.
        if (!c.SendRequest(response, false) || !(c.ResponseMatches("enter_bug.cgi", "relogin.cgi", "") ||
                                                 c.ResponseMatches("enter_bug.cgi", "index.cgi?logout=1", "")))
            return trLoginFailed;

        c.Progress(4, 0);
        c.SetRequest("buglist.cgi", Kind::rkGet);
        c.AddField("query_format", "specific");
        c.AddField("order", "relevance desc");
        // Closed bugs are searched too; otherwise a closed report would not be found and would be
        // filed again instead of ending as trClosed.
        c.AddField("bug_status", "__all__");
        c.AddField("product", r.Project);
        c.AddField("component", r.Category);
        // The search goes by the bug identity alone, within product and component: the id 3F2A
        // gives "3F2A ()". The version is left out, so a report of another version finds the same
        // bug.
        c.AddField("content", r.BugId + " ()");
        if (!c.SendRequest(response, false) || !c.ResponseMatches("buglist.cgi", "href=\"query.cgi?", ""))
            return trSearchFailed;

        if (!BodyHolds(c, "show_bug.cgi?id=")) {
            // Stage 3 follows stage 4 here, because product and component are selected only when
            // the search found nothing.
            c.Progress(3, 0);
            c.SetRequest("enter_bug.cgi", Kind::rkGet);
            c.AddField("product", r.Project);
            c.AddField("component", r.Category);
            if (!c.SendRequest(response, false) || !c.ResponseMatches("enter_bug.cgi", "action=\"post_bug.cgi\"", ""))
                return trSelectionFailed;
            c.SetRequest("post_bug.cgi", Kind::rkUrlEncodedPost);
            // Product and component may stand on the form as hidden inputs or, for the component,
            // as a list; both forms are tried because the layout is not known beforehand.
            c.AddInputField("product");
            c.AddInputField("component");
            AddBugzillaVersion(c, r.Version);
            c.AddSelectField("component");
            // When neither form gave the component a value, the first name in the page's script
            // array is used. SetFieldValue overwrites an empty entry already in the request
            // instead of adding a second one.
            if (!FieldHasValue(c.FormFields, "component"))
                SetFieldValue(c.FormFields, "component", QuotedTextAfter(c.LastResponse.Body, "components[0] = \""));
            for (const char* name : {"rep_platform", "op_sys", "priority", "bug_severity", "target_milestone"})
                c.AddSelectField(name);
            c.AddInputField("bug_status");
            // Without an assignee the bug goes to the account that files it.
            c.AddField("assigned_to", r.Assignee.empty() ? r.User : r.Assignee);
            for (const char* name : {"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"})
                c.AddInputField(name);
            c.AddSummaryField("short_desc", r.Version, r.BugId, r.ExceptionClass);
            // The steps to reproduce share the one comment field with the message.
            c.AddField("comment", AppendReproduceText(r.Message, ExtraFieldValue(r.ExtraFields, "Vn_ReproduceText")));
            for (const char* name : {"keywords", "dependson", "blocked"}) c.AddInputField(name);
            c.AddField("form_name", "enter_bug");
            c.AddSelectField("bug_status");
            c.AddExtraFields(r.ExtraFields);
            // Passes false although the bug is stored by this post, because the attachment still
            // has to follow.
            if (!c.SendRequest(response, false) || !c.ResponseMatches("post_bug.cgi", "show_bug.cgi?id=", ""))
                return trInsertFailed;

            std::string bugNumber;
            // The number of the new bug is taken from the id input on the answer page. It has to
            // be read before the attachment request replaces that page.
            FindInputValue(c.LastResponse.Body, "id", bugNumber);
            // The file goes in a multipart request of its own, tied to the bug by bugid; the form
            // posted before was URL-encoded and could not carry it.
            c.SetRequest("attachment.cgi", Kind::rkMultipartPost);
            c.AddField("bugid", bugNumber);
            c.AddField("action", "insert");
            c.AddField("description", "FILE");
            c.AddField("contenttypemethod", "list");
            c.AddField("contenttypeselection", "application/octet-stream");
            c.AddField("contenttypeentry", "");
            for (const char* name : {"flag_type-1", "flag_type-2", "flag_type-3", "flag_type-4"}) c.AddField(name, "X");
            c.AddField("comment", "");
            AddFilePart(c, "data", r.Attachment);
            if (c.SendRequest(response, true) && c.ResponseMatches("attachment.cgi", "attachment.cgi", ""))
                return trDelivered;
            return trInsertFailed;
        }

        c.Progress(5, 0);
        // Taken from the search result before the next request replaces it.
        const std::string number = TextAfterMarker(c.LastResponse.Body, "show_bug.cgi?id=");
        c.SetRequest("show_bug.cgi", Kind::rkGet);
        c.AddField("id", number);
        if (!c.SendRequest(response, false)) return trModifyFailed;
        // The bug page differs between layouts, so any one of these markers is enough to accept
        // it.
        if (!(c.ResponseMatches("show_bug.cgi", "name=\"form_name\"", "") ||
              c.ResponseMatches("show_bug.cgi", "type=\"hidden\" id=\"component\"", "") ||
              c.ResponseMatches("show_bug.cgi", "select id=\"component\" name=\"component\"", "") ||
              c.ResponseMatches("show_bug.cgi", "<label for=\"component\" accesskey=\"", "") ||
              c.ResponseMatches("show_bug.cgi", "show_bug.cgi?id=", "")))
            return trModifyFailed;
        c.SetRequest("process_bug.cgi", Kind::rkUrlEncodedPost);
        // As in the Mantis flow, the post is prepared first and dropped when the counter cannot be
        // raised; the bug then counts as delivered.
        if (!c.IncrementCounterField("short_desc")) return trDelivered;
        // The bug's state is read from what the page offers: a choice to reopen it, or a fixed
        // status text of RESOLVED, means it is closed.
        if (BodyHolds(c, "value=\"reopen\"") || BodyHolds(c, "value=\"reopened\"") ||
            BodyHolds(c, "static_bug_status\">RESOLVED"))
            return trClosed;
        // delta_ts and token belong to the page just fetched and must go back as they came; the
        // tracker uses them to tie the change to that state of the bug.
        for (const char* name : {"delta_ts", "longdesclength", "id", "token", "alias", "bug_file_loc"})
            c.AddInputField(name);
        // HasField is used rather than FieldHasValue, since an input that is present but empty
        // needs no replacement.
        if (!HasField(c.FormFields, "bug_file_loc")) c.AddField("bug_file_loc", "");
        for (const char* name : {"product", "component", "rep_platform", "op_sys"}) c.AddSelectField(name);
        AddBugzillaVersion(c, r.Version);
        for (const char* name : {"priority", "bug_severity", "target_milestone"}) c.AddSelectField(name);
        for (const char* name : {"newcc", "cc", "qa_contact", "bug_file_loc", "status_whiteboard", "keywords"})
            c.AddInputField(name);
        c.AddField("flag_type-6", "X");
        for (const char* name : {"requestee_type-6", "dependson", "blocked"}) c.AddInputField(name);
        c.AddTextAreaField("comment");
        // The post raises the counter and asks for no change of status.
        c.AddField("knob", "none");
        c.AddSelectFieldIfSet("resolution");
        for (const char* name : {"dup_id", "assigned_to", "form_name"}) c.AddInputField(name);
        c.AddExtraFields(r.ExtraFields);
        if (c.SendRequest(response, true) && c.ResponseMatches("process_bug.cgi", "show_bug.cgi?id=", ""))
            return trDelivered;
        return trModifyFailed;
    });
}

namespace {

// The page that takes a filled-in case, with the action token of the current page when it has one.
std::string FogBugzSubmissionPage(const THTTPConnectionBase& c) {
    // The token ends at the quotation mark that closes the link: sActionToken=ab12" gives ab12,
    // and the address then ends in &sActionToken=ab12. It must be read from the page that precedes
    // the submission.
    const std::string token = QuotedTextAfter(c.LastResponse.Body, "sActionToken=");
    return token.empty() ? "default.asp?pre=preSubmitBug" : "default.asp?pre=preSubmitBug&sActionToken=" + token;
}

}  // namespace

TrackerResultCode THTTPFogBugzSendReport::Send(const TTrackerReport& r, THTTPResponse& response) {
    return WithConnection(ConnectionClass, r, [&](THTTPConnectionBase& c) -> TrackerResultCode {
        c.Progress(2, 0);
        // Most steps of this flow share the document default.asp, so its name says little and the
        // markers carry the checks.
        c.SetRequest("default.asp", Kind::rkUrlEncodedPost);
        c.AddField("pre", "preLogon");
        c.AddField("dest", "");
        c.AddField("sPerson", r.User);
        c.AddField("sPassword", r.Password);
        c.AddField("fRememberPassword", "0");
        const std::string trial = ExtraFieldValue(r.ExtraFields, "FogBugzTrialID");
        // The ID field is sent only for a trial account; without the extra field the login has no
        // such entry.
        if (!trial.empty()) c.AddField("ID", trial);
        if (!c.SendRequest(response, false) || !c.ResponseMatches("default.asp", "pre=preLogOff", ""))
            return trLoginFailed;

        c.Progress(4, 0);
        c.SetRequest("default.asp", Kind::rkGet);
        c.AddField("pre", "preSearch");
        c.AddField("pg", "pgList");
        c.AddField("pgBack", "pgSearch");
        c.AddField("search", "1");
        // Closed cases must be found as well, or the check for a closed case further down could
        // not be reached for them.
        c.AddField("bAlsoSearchClosedBugs", "ON");
        c.AddSearchField("searchFor", r.Version, r.BugId, r.ExceptionClass);
        if (!c.SendRequest(response, false) || !c.ResponseMatches("default.asp", "searchFor=", ""))
            return trSearchFailed;

        const std::string steps = ExtraFieldValue(r.ExtraFields, "Vn_ReproduceText");
        // Two link styles lead to a case. The second is written with &amp; because the search
        // looks at the raw HTML, where the ampersand is escaped.
        if (!BodyHolds(c, "default.asp?pg=pgeditbug") && !BodyHolds(c, "default.asp?pgx=EV&amp;ixBug=")) {
            c.Progress(3, 0);
            c.SetRequest("default.asp", Kind::rkGet);
            c.AddField("command", "new");
            c.AddField("pg", "pgEditBug");
            // With no marker given, reaching default.asp is all that is asked of the form page.
            if (!c.SendRequest(response, false) || !c.ResponseMatches("default.asp", "", "")) return trInsertFailed;
            // The address is built from the form page just received, before the next request
            // replaces that page.
            c.SetRequest(FogBugzSubmissionPage(c), Kind::rkMultipartPost);
            for (const char* name : {"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner",
                                     "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"})
                c.AddInputField(name);
            c.AddSummaryField("sTitle", r.Version, r.BugId, r.ExceptionClass);
            c.AddField("sEvent", AppendReproduceText(r.Message, steps));
            c.AddSelectFieldByLabel("ixProject", r.Project);
            // The area list shows project and area together, so the label is composed the same
            // way: project Shop with category Cart looks for "Shop: Cart".
            c.AddSelectFieldByLabel("ixArea", r.Project + ": " + r.Category);
            // A named assignee is looked up by label; otherwise the page's own preselection is
            // kept.
            if (!r.Assignee.empty()) c.AddSelectFieldByLabel("ixPersonAssignedTo", r.Assignee);
            else c.AddSelectField("ixPersonAssignedTo");
            c.AddSelectField("ixCategory");
            c.AddSelectField("ixFixFor");
            c.AddField("ixPriority", "1");
            c.AddInputField("sDueDate");
            c.AddInputField("sDueTime");
            c.AddField("hrsCurrEstNew", "");
            for (const char* name : {"hrsElapsedNew", "omitAtt", "fIEFileBrowse"}) c.AddInputField(name);
            c.AddField("sVersion", r.Version);
            c.AddInputField("sComputer");
            c.AddInputField("dblTimeStamp");
            c.AddExtraFields(r.ExtraFields);
            // The count must agree with the file parts: one part named File1 goes with 1, none
            // with 0.
            if (!r.Attachment.empty()) {
                c.AddField("nFileCount", "1");
                AddFilePart(c, "File1", r.Attachment);
            } else {
                c.AddField("nFileCount", "0");
            }
            if (c.SendRequest(response, true) && c.ResponseMatches("default.asp", "command=resolve", ""))
                return trDelivered;
            return trInsertFailed;
        }

        c.Progress(5, 0);
        // Read from the search result while it is still the last response; used for the edit page
        // and again in the final post.
        const std::string number = TextAfterMarker(c.LastResponse.Body, "ixBug=");
        c.SetRequest("default.asp", Kind::rkGet);
        c.AddField("pg", "pgEditBug");
        c.AddField("command", "edit");
        c.AddField("ixBug", number);
        // The OK button proves that the case came up as an editable form.
        if (!c.SendRequest(response, false) || !c.ResponseMatches("default.asp", "name=\"OK\"", ""))
            return trModifyFailed;
        c.SetRequest(FogBugzSubmissionPage(c), Kind::rkMultipartPost);
        if (!c.IncrementCounterField("sTitle")) return trDelivered;
        // A link to edit the release notes is taken as the sign of a closed case; the prepared
        // post is then dropped.
        if (BodyHolds(c, "default.asp?pg=pgEditReleaseNotes")) return trClosed;
        c.AddInputField("command");
        c.AddInputField("dtTimeStamp");
        // The number found by the search is sent, not the page's input.
        c.AddField("ixBug", number);
        for (const char* name : {"ixBugEventLatest", "ixPersonLastOwner", "ixDiscussTopic", "ixScreenshot",
                                 "sOriginalTitle", "sEvent"})
            c.AddInputField(name);
        for (const char* name : {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"})
            c.AddSelectField(name);
        for (const char* name : {"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew", "dblTimeStamp",
                                 "fIEFileBrowse", "fIEFileBrowse", "hrsCurrEstNew", "idSubscriptionState",
                                 "ixDiscussTopic", "ixPersonLastOwner", "nFileCount", "omitAtt", "sComputer"})
            c.AddInputField(name);
        // The text area is sent as the page holds it; an update adds no new message of its own.
        c.AddTextAreaField("sEvent");
        c.AddInputField("sOriginalTitle");
        c.AddField("sVersion", r.Version);
        c.AddExtraFields(r.ExtraFields);
        if (c.SendRequest(response, true) && c.ResponseMatches("default.asp", "command=resolve", ""))
            return trDelivered;
        return trModifyFailed;
    });
}

TrackerResultCode SendTrackerReport(const TConnectionClass& connectionClass, const TSenderClass& senderClass,
                                    const TTrackerReport& report, THTTPResponse& response) {
    std::unique_ptr<THTTPSendReport> sender = senderClass();
    // Must be set before Send, which opens its connection through it.
    sender->ConnectionClass = connectionClass;
    return sender->Send(report, response);
}

}  // namespace reporting
