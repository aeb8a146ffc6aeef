// Settings of the CORBA layer, read once from the environment.
#pragma once
#include <string>

struct corba_Settings {
  int actdPort;              // WF_ACTD_PORT: port of the activation daemon on every host
  std::string listenAddr;    // WF_LISTEN_ADDR: address servers listen on
  std::string naming;        // WF_NAMING: naming service location (host:port), empty: omniORB's configuration
  std::string actdDir;       // WF_ACTD_DIR: the daemon's state directory
  int actdStartTimeout;      // WF_ACTD_START_TIMEOUT: seconds a started server has to report ready

  // Handed by the daemon to the servers it starts; not settings of their own.
  std::string actdServer;    // WF_ACTD_SERVER: the server name the server was started under
  std::string actdMarker;    // WF_ACTD_MARKER: the marker of the bind that started it
  std::string actdRef;       // WF_ACTD_REF: where to report ready
};

// The settings, read from the environment on first use.
const corba_Settings& corba_settings();
