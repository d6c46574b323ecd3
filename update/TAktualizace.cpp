#include "update/TAktualizace.h"

#include "net/HttpTransfer.h"
#include "update/TNUpdate.h"

TAktualizace::TAktualizace(TNUpdate& update)
    : update_(update), thread_([this] {
          try {
              update_.CheckForUpdate();
          } catch (...) {
              // An update that failed is tried again in the next run.
          }
          finished_ = true;
      }) {}

TAktualizace::~TAktualizace() {
    Stop();
}

void TAktualizace::Stop() {
    if (!thread_.joinable())
        return;
    update_.RequestStop();
    // A piece may be waiting for the network for a long time.
    if (!finished_)
        net::AbortTransfers();
    Join();
}

void TAktualizace::Join() {
    if (thread_.joinable())
        thread_.join();
}
