#pragma once

// The build's channel (game operator) and its constant table of operator
// addresses: the login page and the four link pages each channel opens.

#include <QString>

#include <optional>
#include <string_view>

namespace kestrune {

// The channel this program was built for (the KESTRUNE_CHANNEL setting). The
// build settings are compiled into the channel table alone; the rest of the
// program asks here.
int BuildChannel();

// Program-wide channel number. 0 until the launcher's constructor sets it to the
// build's channel; nothing changes it afterwards.
extern int ChannelId;

enum class LinkColumn { OfficialSite, Payment, CustomerService, Forum };

// The login page of a channel: "about:blank" for the test channel 0, nothing for
// a value without a row (anything outside 0..16).
std::optional<QString> LoginPage(int channel);

// The full address (scheme, host, path, query) behind a link button; nothing for
// channel 0 and for a value without a row.
std::optional<QString> LinkAddress(int channel, LinkColumn column);

// The statement a link button runs in the launcher's page:
// window.open('<address>','_blank','channelmode=1,...');
std::optional<QString> LinkStatement(int channel, LinkColumn column);

// The login page of channel 10, the text of the launcher's test address box.
QString Channel10LoginAddress();

// The same lookups with an explicit host override instead of the build's
// (empty: the table's own operator hosts; otherwise "host" or "host:port" that
// replaces every operator host). The functions above answer from texts built at
// compile time with the build's override; these compose the text on each call
// and exist so the table can be checked with and without an override in one
// build. An override that is not a plain host[:port] gives nothing.
namespace channel_table {
std::optional<QString> loginPage(int channel, std::string_view hostOverride);
std::optional<QString> linkAddress(int channel, LinkColumn column, std::string_view hostOverride);
std::optional<QString> linkStatement(int channel, LinkColumn column, std::string_view hostOverride);
} // namespace channel_table

} // namespace kestrune
