// A entrada "remessas" do motor de documentos: o histórico dos arquivos de remessa gerados. O
// que o arquivo carrega é da geração; o operador só marca se o enviou ao banco e quando.
#include "core/services/documentos_areas.hpp"

namespace quelta::documento_service {

std::vector<Documento> documentos_cnab() {
  return {{
      .chave = "remessas",
      .modelo = "remessas_boleto",
      .modelo_item = "",
      .fk_item = "",
      .titulo = "Remessas CNAB",
      .singular = "Remessa",
      .campos = {
          {.nome = "numero_sequencial", .rotulo = "Sequencial", .tipo = "inteiro", .somente_leitura = true},
          {.nome = "conta_cobranca_id", .rotulo = "Conta de cobrança", .tipo = "referencia",
           .referencia = "contas_cobranca", .largura = 2},
          {.nome = "layout", .rotulo = "Layout", .tipo = "select",
           .opcoes = {{"Cnab240", "CNAB 240"}, {"Cnab400", "CNAB 400"}},
           .padrao = Valor(std::string("Cnab240"))},
          {.nome = "nome_arquivo", .rotulo = "Nome do arquivo", .largura = 2},
          {.nome = "caminho_arquivo", .rotulo = "Caminho", .largura = 2, .somente_leitura = true},
          {.nome = "data_geracao", .rotulo = "Gerada em", .tipo = "data", .somente_leitura = true},
          {.nome = "quantidade_boletos", .rotulo = "Boletos", .tipo = "inteiro", .somente_leitura = true},
          {.nome = "valor_total", .rotulo = "Valor total", .tipo = "moeda", .somente_leitura = true},
          {.nome = "enviada", .rotulo = "Enviada ao banco", .tipo = "booleano"},
          {.nome = "data_envio", .rotulo = "Enviada em", .tipo = "data"},
      },
      .colunas = {"numero_sequencial", "nome_arquivo", "data_geracao", "quantidade_boletos", "valor_total",
                  "enviada"},
      .campo_rotulo = "nome_arquivo",
      .campo_numero = "numero_sequencial",
      .campo_status = "",
      .campos_busca = {"nome_arquivo"},
  }};
}

}  // namespace quelta::documento_service
