// A agenda das ordens de serviço feitas no endereço do cliente: a ordem cujo tipo tem a etapa
// "Agendado" e tem data prevista mantém um compromisso nessa data. A ordem manda: o compromisso
// é reescrito dela a cada gravação e ação, e edições à mão do título ou da data não ficam.
//
//   agenda_service::sincronizar_compromisso_os(s, ordem);   // depois de gravar a ordem
//   agenda_service::remover_compromisso_os(s, ordem.id());  // antes de excluí-la
//
// Sem commit: o motor de documentos grava ordem e compromisso na mesma transação.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::agenda_service {

// Cria, reescreve ou desliga o compromisso ligado à ordem (já gravada, com id). Compromissos
// sem ordem nunca são tocados.
void sincronizar_compromisso_os(database::Sessao& s, const database::Registro& ordem);
// Exclui o compromisso ligado à ordem, se houver.
void remover_compromisso_os(database::Sessao& s, int64_t ordem_servico_id);

// O texto cortado na largura declarada da coluna, por pontos de código (um nome longo de
// cliente não derruba a gravação do que o sistema compõe sozinho).
std::string na_largura(std::string_view tabela, std::string_view coluna, std::string_view texto);

}  // namespace quelta::agenda_service
