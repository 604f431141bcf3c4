// Sessões de caixa: abertura com o fundo de troco, sangrias, suprimentos, vendas e devoluções
// como movimentos, o dinheiro na gaveta sempre somado dos movimentos (nunca guardado), o resumo,
// o fechamento (cego quando a empresa pede) com a diferença tratada e auditada, e o histórico.
//
//   Registro c = caixa::abrir(s, "100,00", "Maria", terminal_id, operador_id);
//   caixa::sangria(s, c.id(), "30");
//   Json r = caixa::fechar(s, c.id(), "68,00", "DescontarOperador");
//
// Quem chama dá a sessão (uma thread por vez). Abertura, sangria, suprimento e fechamento leem e
// escrevem dentro de BEGIN IMMEDIATE: o PDV mexe no mesmo arquivo ao mesmo tempo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta {
class CaixaInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};
}  // namespace quelta

namespace quelta::caixa {

using database::Registro;
using database::Sessao;

// Tratamentos de uma diferença no fechamento, nesta ordem.
inline constexpr std::string_view TRATAMENTOS[] = {"Nenhum", "DescontarOperador", "CobrirComFundo",
                                                   "RecolherSobra", "Abonado"};
inline constexpr int64_t LIMITE_HISTORICO = 50;

// A sessão aberta do operador (a de maior id) ou, sem operador, a aberta mais recente de alguém.
std::optional<Registro> sessao_aberta(Sessao& s, std::optional<int64_t> operador_id);

// Valores chegam como a página digita ("1.234,56", vazio é 0) e são lidos com o rótulo dado.
Registro abrir(Sessao& s, std::string_view valor_abertura, std::string_view operador = "",
               std::optional<int64_t> terminal_id = std::nullopt,
               std::optional<int64_t> operador_id = std::nullopt);
Registro sangria(Sessao& s, int64_t caixa_id, std::string_view valor, std::string_view motivo = "");
Registro suprimento(Sessao& s, int64_t caixa_id, std::string_view valor,
                    std::string_view motivo = "");
// Movimento da venda (total, forma e id da venda); quem chama faz o commit.
void registrar_venda(Sessao& s, const Registro& caixa, const Registro& venda);
// Movimento de devolução numa sessão aberta; sessão ausente ou fechada: nada (vazio).
std::optional<Registro> registrar_devolucao(Sessao& s, const std::optional<Registro>& caixa,
                                            const Registro& venda, std::string_view descricao = "");
// Dinheiro na gaveta: a soma dos movimentos pelo efeito de cada tipo.
Decimal saldo_dinheiro(Sessao& s, const Registro& caixa);
// Resumo da sessão; com `ocultar_esperado` (fechamento cego) sem o saldo_dinheiro.
Json resumo(Sessao& s, const Registro& caixa, bool ocultar_esperado = false);
// Fecha com o valor contado e o tratamento da diferença; responde o resumo da sessão fechada.
Json fechar(Sessao& s, int64_t caixa_id, std::string_view valor_informado,
            std::string_view tratamento = "Nenhum", std::string_view observacao = "");
// Sessões da mais nova à mais velha; limite 0 ou menos usa LIMITE_HISTORICO.
Json historico(Sessao& s, int64_t limite = LIMITE_HISTORICO);
// O histórico com os totais da gerência: `sessoes`, `abertas`, `com_diferenca` (diferença acima
// de 0,001 em valor absoluto) e `diferenca_total` (a soma dessas).
Json historico_com_totais(Sessao& s, int64_t limite = LIMITE_HISTORICO);
// O fechamento cego da empresa (configuração da empresa ativa).
bool fechamento_cego(Sessao& s);
// A sessão aberta pelo id; senão "Sessão de caixa não encontrada." ou "Esta sessão de caixa já
// está fechada.".
Registro exigir_aberta(Sessao& s, int64_t caixa_id);

}  // namespace quelta::caixa
