// Entrada de cadastro dos bens do ativo imobilizado (CIAP): o motor faz lista, formulário e
// gravação; as regras entre campos (crédito acima de zero, encerramento com data) ficam penduradas.
#include "core/services/cadastros/cadastro_regras.hpp"
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

// Returns a single Cadastro describing bens_imobilizados purely as data. The fields carry their
// own limits, such as numero_parcelas from 1 to 48, and validar_regras points to the function for
// the rules between fields. ordenar_por, campo_rotulo, colunas and campos_busca refer to entries
// of campos by name, so renaming a field means changing it there too.
std::vector<Cadastro> cadastros_apuracao() {
  // ciap.cpp reads several of these fields by the same names. With the default 48 instalments, a
  // credit of 1000.00 gives 20.83 for months 1 to 47 and 20.99 for the last.
  return {Cadastro{
      .chave = "bens_imobilizados",
      .modelo = "bens_imobilizados",
      .titulo = "CIAP — Bens do Ativo Imobilizado",
      .singular = "Bem",
      .campo_rotulo = "descricao",
      .campos =
          {
              {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
              {.nome = "data_entrada", .rotulo = "Entrada (1ª parcela)", .tipo = "data", .obrigatorio = true},
              {.nome = "valor_icms_credito", .rotulo = "ICMS a creditar (R$)", .tipo = "moeda", .obrigatorio = true},
              {.nome = "numero_parcelas", .rotulo = "Parcelas", .tipo = "inteiro", .padrao = int64_t{48},
               .minimo = 1, .maximo = 48},
              {.nome = "chave", .rotulo = "Chave da NF-e", .largura = 2},
              {.nome = "cfop", .rotulo = "CFOP"},
              {.nome = "encerrado", .rotulo = "Encerrado (baixa/alienação)", .tipo = "booleano"},
              {.nome = "data_encerramento", .rotulo = "Data do encerramento", .tipo = "data"},
              {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
          },
      .colunas = {"descricao", "data_entrada", "valor_icms_credito", "numero_parcelas", "encerrado"},
      .ordenar_por = "descricao",
      .campos_busca = {"descricao", "chave"},
      .validar_regras = regras::validar_bens_imobilizados,
  }};
}

}  // namespace quelta::cadastro
