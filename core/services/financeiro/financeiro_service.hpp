// Contas a pagar e a receber: geração das parcelas de um título, baixa (com juros, multa,
// desconto e pagamento parcial), estorno, renegociação, listagem das parcelas e, sobre elas, a
// conciliação bancária, os saldos das contas, o fluxo de caixa e a sugestão de encargos.
//
//   auto t = financeiro_service::criar_titulo_parcelado(s, Json{{"tipo", "Receber"},
//             {"descricao", "Venda 12"}, {"valor_total", "100"}, {"quantidade_parcelas", 3}});
//   auto p = financeiro_service::liquidar(s, t.itens[0].id(), Json{{"valor_principal", "40"}});
//   Json fluxo = financeiro_service::fluxo_caixa(s, "2025-01-01", "2025-03-31");
//
// O status de parcelas e títulos sai sempre das baixas gravadas (detail::atualizar_status),
// nunca da página. Toda leitura que decide uma escrita (o saldo antes da baixa, as parcelas de
// uma renegociação) roda dentro do BEGIN IMMEDIATE da própria operação: outro processo no mesmo
// arquivo espera e depois lê o que esta gravou. Uma sessão por thread, como sempre.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/documentos/documento_service.hpp"

namespace quelta {

// Recusa do financeiro; o texto é a frase mostrada ao usuário sem mudança.
class FinanceiroInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::financeiro_service {

using database::Registro;
using database::Sessao;
using documento_service::DocumentoCompleto;

// Formas de pagamento oferecidas nas parcelas, nesta ordem.
extern const std::vector<std::string> FORMAS_PAGAMENTO;

// As parcelas de um total: n−1 parcelas do valor regular (total ÷ n, HALF_UP) e a última com o
// resto; vencimentos a cada `intervalo_dias`. Linhas {numero, data_vencimento, valor (texto),
// forma_pagamento}. Recusa total ≤ 0, quantidade fora de 1..360, intervalo negativo e divisão
// em que alguma parcela seria zero ou negativa. Intervalo nulo vale 30 dias.
Json gerar_parcelas(const Json& valor_total, const Json& quantidade, const Json& primeiro_vencimento,
                    const Json& intervalo_dias, const std::string& forma_pagamento = "Dinheiro");
// Gera as parcelas dos dados (valor_total, quantidade_parcelas, primeiro_vencimento,
// intervalo_dias, forma_pagamento) e grava o título pelo motor de documentos.
DocumentoCompleto criar_titulo_parcelado(Sessao& s, const Json& dados);
// Uma baixa na parcela; devolve a parcela relida.
Registro liquidar(Sessao& s, int64_t parcela_id, const Json& dados);
// Apaga uma baixa não conciliada; devolve a parcela relida.
Registro estornar_liquidacao(Sessao& s, int64_t liquidacao_id);
// Fecha as parcelas escolhidas e passa o saldo delas (mais o acréscimo) para um título novo,
// tudo numa transação; devolve o título novo.
DocumentoCompleto renegociar(Sessao& s, const std::vector<int64_t>& parcela_ids, const Json& dados);
// Parcelas com os totais: {linhas, total, valor_total, saldo_total, vencidas, valor_vencido}.
Json listar_parcelas(Sessao& s, const std::optional<std::string>& tipo, const std::string& situacao = "abertas",
                     const std::optional<std::string>& inicio = std::nullopt,
                     const std::optional<std::string>& fim = std::nullopt,
                     std::optional<int64_t> pessoa_id = std::nullopt);
// {valor, saldo, status, liquidacoes} de uma parcela, baixas por data de pagamento.
Json historico_parcela(Sessao& s, int64_t parcela_id);

// Marca (ou desmarca) as baixas como conciliadas; devolve quantas mudaram.
int64_t conciliar(Sessao& s, const std::vector<int64_t>& liquidacao_ids, bool conciliado = true);
// Baixas de uma conta para conferir com o extrato: {linhas, total, conciliados, pendentes,
// valor_pendente}.
Json lancamentos_conciliacao(Sessao& s, std::optional<int64_t> conta_caixa_id,
                             const std::optional<std::string>& inicio, const std::optional<std::string>& fim,
                             bool somente_pendentes = false);
// Saldo de cada conta ativa: {contas, saldo_total}.
Json saldos_contas(Sessao& s);
// Previsto e realizado por dia do período, com o saldo projetado: {linhas, saldo_inicial,
// a_receber, a_pagar, recebido, pago, saldo_projetado}.
Json fluxo_caixa(Sessao& s, const std::optional<std::string>& inicio, const std::optional<std::string>& fim);
// Juros e multa de uma parcela atrasada pagando na data dada (hoje quando ausente).
Json sugerir_encargos(Sessao& s, int64_t parcela_id, const std::optional<std::string>& data_pagamento = std::nullopt);

// Os campos dos formulários de baixa, divisão em parcelas e renegociação, como os dos cadastros:
// {baixa, divisao, renegociacao}.
Json formularios_json();

namespace detail {
// Status da parcela pelas baixas gravadas (soma agregada no banco) e, em seguida, o do título.
void atualizar_status(Sessao& s, Registro& parcela);
// Status do título pelos status das suas parcelas ("Cancelada" fica de fora); "Cancelado" não muda.
std::string status_titulo(const std::string& atual, const std::vector<std::string>& status_parcelas);
}  // namespace detail

}  // namespace quelta::financeiro_service
