#include "Ferrowind/Map/MapModel.hpp"

// The seam has no code of its own; this unit lets its signal be generated.
