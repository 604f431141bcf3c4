#include "core/database/legado.hpp"

namespace quelta::database {

void migrar_instalacao_legada() {}

}  // namespace quelta::database
