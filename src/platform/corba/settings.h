// Settings of the CORBA layer, read once from the environment.
#pragma once
#include <string>

struct corba_Settings {
  int actdPort;              // WF_ACTD_PORT: port of the activation daemon on every host
  std::string listenAddr;    // WF_LISTEN_ADDR: address servers listen on
  std::string naming;        // WF_NAMING: naming service location (host:port), empty: omniORB's configuration
  std::string actdDir;       // WF_ACTD_DIR: the daemon's state directory
  int actdStartTimeout;      // WF_ACTD_START_TIMEOUT: seconds a started server has to report ready
  int actdMaxServers;        // WF_ACTD_MAX_SERVERS: processes the daemon runs at once for one registration
  long long actdLogMaxBytes; // WF_ACTD_LOG_MAX_BYTES: size at which a server's output log is moved to NAME.log.1

  // Handed by the daemon to the servers it starts; not settings of their own.
  std::string actdServer;    // WF_ACTD_SERVER: the server name the server was started under
  std::string actdMarker;    // WF_ACTD_MARKER: the marker of the bind that started it
  std::string actdRef;       // WF_ACTD_REF: where to report ready
  std::string actdToken;     // WF_ACTD_TOKEN: the token of this start, carried by the ready report
};

// The settings, read from the environment on first use.
const corba_Settings& corba_settings();
