// Monitoramento dos terminais do ponto de venda pelo banco que todos compartilham: o heartbeat
// que o PDV grava, o painel online/offline, a trilha de auditoria com a sua consulta, os alertas
// internos (um não resolvido por chave) e o resumo do computador.
//
//   sistema::heartbeat(s, terminal_id, "2.4.1");
//   Json painel = sistema::monitor(s);                       // relógio injetável nos testes
//   Json trilha = sistema::auditoria(s, "2026-12-01", "2026-12-31", "CupomCancelado");
//
// Cada operação usa a sessão dada (uma thread por vez) e faz commit do que escreve.
#pragma once

#include <cstdint>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::sistema {

using database::Registro;
using database::Sessao;

// Até quantos segundos depois do último contato um terminal ainda é "Online" (5 minutos).
inline constexpr int64_t LIMITE_ONLINE_SEGUNDOS = 5 * 60;
// Tipos de ação da trilha, na ordem mostrada.
inline constexpr std::string_view ACOES_AUDITORIA[] = {
    "DescontoAutorizado", "CupomCancelado", "DiferencaCaixaTratada", "VendaDevolvida",
    "VendaTrocada"};
inline constexpr int64_t LIMITE_AUDITORIA = 500;

// Atualiza o retrato do terminal: último contato, caixa aberto e o dinheiro dele, vendas do dia
// (desde a meia-noite local) e a versão do app quando dada. Terminal desconhecido: nada.
void heartbeat(Sessao& s, int64_t terminal_id, std::string_view app_versao = "",
               Instante agora = agora_utc());

// Painel: `terminais` (uma linha por terminal, por identificador), `online`, `offline`,
// `caixas_abertos`, `vendas_dia`.
Json monitor(Sessao& s, Instante agora = agora_utc());

// Trilha filtrada por dia UTC de início e fim ('AAAA-MM-DD' ou vazio) e pelo tipo de ação (vazio =
// todos), do mais novo ao mais velho, até `limite` linhas: `linhas`, `total`, `por_acao`.
// Data malformada ou ação desconhecida: SistemaInvalidoError.
Json auditoria(Sessao& s, std::string_view inicio = "", std::string_view fim = "",
               std::string_view acao = "", int64_t limite = LIMITE_AUDITORIA);

struct NovaAuditoria {
  std::string acao;
  std::string descricao;
  std::optional<std::string> usuario_nome = std::nullopt;
  std::optional<std::string> autorizado_por_nome = std::nullopt;
  std::optional<int64_t> terminal_id = std::nullopt;
  std::optional<std::string> documento = std::nullopt;
  std::optional<Decimal> valor = std::nullopt;
};
// Acrescenta a linha e faz commit; ação fora de ACOES_AUDITORIA é SistemaInvalidoError.
Registro registrar_auditoria(Sessao& s, const NovaAuditoria& a);
// Como registrar_auditoria, sem commit: para quem grava a auditoria junto com o próprio trabalho.
Registro acrescentar_auditoria(Sessao& s, const NovaAuditoria& a);

// O alerta não resolvido da chave, criado quando não há, com os textos dados.
Registro registrar_alerta(Sessao& s, std::string_view chave, std::string_view titulo,
                          std::string_view mensagem, std::string_view origem = "Sistema",
                          std::string_view severidade = "Aviso");
// Alertas do mais novo ao mais velho: id, severidade, origem, chave, titulo, mensagem,
// resolvido, criado_em.
Json listar_alertas(Sessao& s, bool incluir_resolvidos = false);
// Marca resolvido agora; id desconhecido: "Alerta não encontrado.".
void resolver_alerta(Sessao& s, int64_t alerta_id);

// O identificador de cada terminal citado em `terminal_id` das linhas dadas, numa consulta só.
std::map<int64_t, std::string> identificadores_terminais(Sessao& s, const std::vector<Registro>& linhas);

// Nome, rede, sistema operacional, disco e memória da máquina; nunca falha.
Json resumo_computador();

}  // namespace quelta::sistema
