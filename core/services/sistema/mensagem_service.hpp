// A caixa de mensagens: busca no Portal do Quelta os avisos da equipe para esta empresa, guarda
// cada um uma vez só (mensagens_recebidas) e marca como lidos nesta máquina.
//
//   auto s = database::nova_sessao();
//   auto novas = mensagens::buscar_e_gravar(s);     // só as gravadas agora
//   Json avisos = mensagens::listar_nao_lidas(s);    // as mais novas primeiro
//
// Endereço do Portal: QUELTA_PORTAL_URL, ou https://portal.quelta.com.br. Uma sessão por thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/database/sessao.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::mensagens {

class MensagemPortalError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

inline constexpr long TIMEOUT_SEGUNDOS = 8;

// O endereço base do Portal, sem "/" no fim.
std::string url_portal();
// Busca e grava os avisos novos; devolve os gravados nesta chamada. Lança MensagemPortalError.
std::vector<database::Registro> buscar_e_gravar(database::Sessao& s,
                                                std::optional<std::string> url_base = std::nullopt,
                                                long segundos = TIMEOUT_SEGUNDOS);
// Os avisos não lidos, os mais novos primeiro (criado_em_portal): [{id, titulo, corpo, tipo,
// criado_em}].
Json listar_nao_lidas(database::Sessao& s);
// Lança MensagemPortalError "Mensagem não encontrada." para um id que não existe.
void marcar_lida(database::Sessao& s, int64_t mensagem_id);

}  // namespace quelta::mensagens
