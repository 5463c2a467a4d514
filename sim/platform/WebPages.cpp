/*
 * Serves fixed HTML pages on GET routes of an httplib server. Each handler builds its document
 * through page(), which wraps a body in a UTF-8 page with an escaped title, and sends it through
 * html() as text/html. Only the user agreement reads its request: it takes the name, company and
 * company_short query values through htmlEscape before splicing them into its sentence. The
 * company path answers with a redirect to the company home page instead of content.
 */
#include "sim/platform/WebPages.h"

#include <httplib.h>

namespace sim {

namespace {

// Only the title is escaped here. The body goes in as given, so callers pass markup they built
// themselves and must escape any outside text first.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) + "</title></head><body>" +
           body + "</body></html>";
}

void html(httplib::Response& res, const std::string& text) { res.set_content(text, "text/html; charset=utf-8"); }

}  // namespace

// Copies each character or replaces it with its reference, so a<b&'c' becomes
// a&lt;b&amp;&#39;c&#39;. Empty input gives an empty string.
std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void serveWebPages(httplib::Server& server) {
    server.Get(kManualPage, [](const httplib::Request&, httplib::Response& res) {
        // The frame's src is relative, so from the manual's path it resolves to the frame page's
        // path in the same directory.
        html(res, page("操作手册",
                       "<h1>操作手册</h1>"
                       "<h2>一、充值</h2><p>在服务页点击“个人充值”，输入金额后选择支付方式并确认。</p>"
                       "<h2>二、刷卡</h2><p>插入读卡器，按提示刷卡或插卡，输入密码并签名。</p>"
                       "<iframe src=\"faq.html\"></iframe>"));
    });
    server.Get(kManualFramePage, [](const httplib::Request&, httplib::Response& res) {
        html(res, page("常见问题", "<h2>常见问题</h2><p>读卡器无响应时，请拔出后重新插入。</p>"));
    });
    server.Get(kRatePage, [](const httplib::Request&, httplib::Response& res) {
        html(res, page("费率说明",
                       "<h1>费率说明</h1><p>刷卡收款：每笔 0.6%。</p><p>快捷支付：每笔 0.5%。</p>"
                       "<p>提现：T+1 到账免费，实时到账每笔 2 元。</p>"));
    });
    server.Get(kUsageAgreementPage, [](const httplib::Request&, httplib::Response& res) {
        html(res, page("使用协议",
                       "<h1>使用协议</h1><p>欢迎使用本应用。注册即表示您同意本协议的全部条款。</p>"
                       "<p>请妥善保管您的账号和密码。</p>"));
    });
    server.Get(kUserAgreementPage, [](const httplib::Request& req, httplib::Response& res) {
        // A missing parameter comes back empty and leaves that gap in the sentence blank. Escaping
        // keeps query text from adding markup.
        std::string name = htmlEscape(req.get_param_value("name"));
        std::string company = htmlEscape(req.get_param_value("company"));
        std::string shortName = htmlEscape(req.get_param_value("company_short"));
        html(res, page("用户协议", "<h1>用户协议</h1><p>本协议由" + company + "（" + shortName + "）与“" + name +
                                       "”的用户订立。</p>"));
    });
    // Sends no content of its own: httplib answers with a redirect whose target is the company
    // home page route below.
    server.Get(kCompanyPage,
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect(kCompanyHomePage); });
    server.Get(kCompanyHomePage, [](const httplib::Request&, httplib::Response& res) {
        html(res, page("公司官网", "<h1>公司简介</h1><p>我们为商户提供安全便捷的收款服务。</p>"));
    });
}

}  // namespace sim
