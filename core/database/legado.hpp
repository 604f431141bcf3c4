// Migração da instalação antiga de arquivo único (quelta_pdv.db) para o banco da instalação e
// o banco próprio da empresa. Roda no fim de inicializar_global.
#pragma once

namespace quelta::database {

void migrar_instalacao_legada();

}  // namespace quelta::database
