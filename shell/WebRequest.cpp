/*
 * Builds the web requests for a new-device report and a user registration. Build joins the server,
 * a page and each field followed by '+', then a timestamp, in two forms: a recorded text with
 * blanks turned to underscores, and an address with each field percent-encoded. RequestIdentity
 * chooses what names the sender. The configured server is read from the program's settings and
 * accepted only as an http or https base ending in '/'.
 */
#include "shell/WebRequest.h"

#include "platform/TextFormat.h"
#include "shell/ProgramInfo.h"
#include "shell/RegistryKey.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <initializer_list>

std::string g_RequestUrl;
std::string g_RegisterUrl;

namespace {

// For example, "New Zealand" becomes "New_Zealand".
std::string Blanks(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

std::string Encoded(const std::string& text, const QByteArray& keep = {})
{
    // Every byte except unreserved characters and those in keep is percent-encoded; with ':' kept,
    // "12:30:05" stays as it is.
    return QByteArray::fromStdString(text).toPercentEncoding(keep).toStdString();
}

// The page and its fields: the recorded text and the encoded address.
WebRequest Build(const std::string& server, const char* page, std::initializer_list<std::string> fields,
    const RequestTime& time)
{
    WebRequest request;
    request.text = server + page;
    request.address = request.text;
    for (const std::string& field : fields) {
        request.text += field + "+";
        // A field's blanks become underscores before encoding, so no field carries %20. A '+'
        // inside a field is encoded as %2B and cannot be taken for a separator.
        request.address += Encoded(Blanks(field)) + "+";
    }
    // Blanks are replaced in the whole text, server and page included, but before the stamp, whose
    // space stays.
    request.text = Blanks(request.text);
    const std::string stamp = FormatRequestTime(time);
    request.text += stamp;
    // The stamp keeps its ':' while its space becomes %20.
    request.address += Encoded(stamp, ":");
    return request;
}

} // namespace

std::string RequestIdentity(const std::string& hardwareVersion, int operationState)
{
    // An empty version takes precedence over the operation state.
    if (hardwareVersion.empty())
        return std::string("Demo") + kProgramRevision;
    if (operationState == 0)
        return std::string("Offline") + kProgramRevision;
    return hardwareVersion;
}

std::string FormatRequestTime(const RequestTime& time)
{
    // The year is printed as year - 2000 with %02d after a literal "20"; the other fields are
    // zero-padded to two digits, so month 3 gives "03".
    return platform::Format("20%02d-%02d-%02d %02d:%02d:%02d", time.year - 2000, time.month, time.day, time.hour,
        time.minute, time.second);
}

WebRequest BuildNewDeviceRequest(const std::string& server, const std::string& identity, const std::string& serial,
    const std::string& partNumber, const std::string& datasheetLink, const std::string& application,
    const RequestTime& time)
{
    // Empty optional fields become "-", so every field keeps its place in the '+'-separated list.
    return Build(server, "K5150NewDeviceRequest.asp?id=",
        { identity, serial, partNumber, datasheetLink.empty() ? std::string("-") : datasheetLink,
            application.empty() ? std::string("-") : application },
        time);
}

WebRequest BuildRegistrationRequest(const std::string& server, const std::string& identity, const std::string& serial,
    const std::string& email, const std::string& country, bool sendUpdates, const RequestTime& time)
{
    return Build(server, "UserRegister.asp?id=",
        { identity, serial, email, country, sendUpdates ? std::string("YES") : std::string("NO") }, time);
}

std::string NormaliseWebServer(const std::string& value)
{
    const QString text = QString::fromStdString(value).trimmed();
    const bool web = text.startsWith("http://", Qt::CaseInsensitive) || text.startsWith("https://", Qt::CaseInsensitive);
    // Blanks, '?' and '#' are refused, as page names are appended directly to the server.
    if (!web || text.contains(' ') || text.contains('?') || text.contains('#'))
        return {};
    std::string server = text.toStdString();
    // Nothing after the scheme is no server.
    if (server.size() <= static_cast<std::size_t>(text.indexOf("//") + 2))
        return {};
    if (server.back() != '/')
        server += '/';
    return server;
}

std::string ConfiguredWebServer()
{
    CRegistryKey key(HKEY_CURRENT_USER);
    std::string value;
    // A missing key or value gives the empty text, just as an invalid value does.
    if (!key.Open(HKEY_CURRENT_USER, kSettingsKey) || !key.ReadString("WebServer", value))
        return {};
    return NormaliseWebServer(value);
}
