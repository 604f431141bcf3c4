// Tabela dos rótulos de exibição: uma linha por chave do catálogo que tem nome melhor que o
// separado nas maiúsculas (acentos, siglas, nomes do negócio).
#include "core/services/usuarios/rotulos_permissao.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/services/usuarios/usuario_service.hpp"

namespace quelta::usuario_service {

namespace {

using Par = std::pair<std::string_view, std::string_view>;

// The first text of each pair must match a key of the PERMISSOES catalogue letter for letter; a
// misspelled one is never found and the key silently falls back to the split name. A key needs a
// row only when splitting reads badly: "RelCurvaAbc" would come out as "Rel Curva Abc", while
// "Clientes" is already right and has no row.
constexpr Par ROTULOS[] = {
    {"Promocoes", "Promoções"}, {"MeiosPagamento", "Meios de pagamento"},
    {"CondicoesPagamento", "Condições de pagamento"}, {"NfeEntrada", "NF-e de entrada"},
    {"Orcamentos", "Orçamentos"}, {"NfeSaida", "NF-e / NFC-e de saída"},
    {"OrdemServico", "Ordens de serviço"}, {"NfsePrestados", "NFS-e prestados"},
    {"NfseTomados", "NFS-e tomados"}, {"Cte", "CT-e"},
    {"Manifestacao", "Manifestação do destinatário"},
    {"TarefasFaturamento", "Tarefas de faturamento"},
    {"OrdensFaturamento", "Ordens de faturamento"}, {"ContasPagar", "Contas a pagar"},
    {"ContasReceber", "Contas a receber"}, {"ContasCaixa", "Contas caixa"},
    {"PlanoContas", "Plano de contas"}, {"FluxoCaixa", "Fluxo de caixa"},
    {"Renegociacoes", "Renegociações"}, {"Conciliacao", "Conciliação"},
    {"Remessas", "Remessas e retornos"}, {"ApuracaoIcms", "Apuração de ICMS"}, {"Ciap", "CIAP"},
    {"SpedFiscal", "SPED Fiscal"}, {"SpedContribuicoes", "SPED Contribuições"},
    {"RelVendas", "Relatório de vendas"}, {"RelEstoque", "Relatório de estoque"},
    {"RelCurvaAbc", "Curva ABC"}, {"RelDre", "DRE"}, {"RelFaturamento", "Faturamento"},
    {"RelMovEstoque", "Movimentação de estoque"}, {"RelDocFiscais", "Documentos fiscais"},
    {"RelNfseIss", "NFS-e e ISS"}, {"RelServicos", "Relatório de serviços"},
    {"Dashboard", "Painel"}, {"CadastroPdv", "Terminais do PDV"},
    {"CentralModulos", "Central de módulos"}, {"Usuarios", "Usuários e grupos"},
    {"Parametros", "Parâmetros"}, {"ConfiguracoesSistema", "Configurações do sistema"},
    {"LeituraX", "Leitura X"}, {"RelatorioTurno", "Relatório do turno"}, {"Historico", "Histórico"},
    {"CancelarCupom", "Cancelar cupom"}, {"ConsultarProdutos", "Consultar produtos"},
    {"TrocarProdutos", "Trocar produtos"}, {"DevolucaoProdutos", "Devolução de produtos"},
    {"ResgatarPontos", "Resgatar pontos"}, {"DefinirQuantidade", "Definir quantidade"},
    {"AutorizarDescontos", "Autorizar descontos"}, {"Adicoes", "Acréscimos"},
    {"AutorizarAdicoes", "Autorizar acréscimos"}, {"AutorizarQuantidade", "Autorizar quantidade"},
    {"Configuracoes", "Configurações"},
};

}  // namespace

std::string rotulo_exibicao(std::string_view chave) {
  // A linear scan that compares only the key, with case significant. If a key were listed twice,
  // the first row would win. The label is copied into a new string, so the caller does not depend
  // on the table.
  auto it = std::find_if(std::begin(ROTULOS), std::end(ROTULOS), [&](const Par& p) { return p.first == chave; });
  if (it != std::end(ROTULOS)) return std::string(it->second);
  // Unknown keys are not an error: they go through the same splitting as the refusal messages, so
  // a key newly added to the catalogue still shows a readable label.
  return rotulo_permissao(chave);
}

}  // namespace quelta::usuario_service
