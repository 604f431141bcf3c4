// Tabelas das configurações de linha única editadas pelos grupos de configuração: aparência,
// e-mail, PIX, agendamento de backup, impressora do caixa e sincronização.
#pragma once

#include <vector>

#include "core/models/catalogo.hpp"

namespace quelta::modelos {

// configuracoes_aparencia, configuracoes_email, configuracoes_pix, agendamentos_backup,
// configuracoes_impressora, configuracoes_sincronizacao (todas do banco da empresa).
std::vector<Tabela> tabelas_configuracoes();

}  // namespace quelta::modelos
