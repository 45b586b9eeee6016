// The host side of the real backend's UARTs: the ttys named by
// ZELTRAN_COM1 .. ZELTRAN_COM4.
#pragma once

namespace plat {

// Stops the receive threads and closes the ttys; a later access opens them
// again.
void ReleaseUarts();

}  // namespace plat
