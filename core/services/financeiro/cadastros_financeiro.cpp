// Os cadastros do financeiro: o plano de contas (hierárquico, ordenado pelo código) e as contas de
// caixa e banco onde as baixas entram ou saem, com o saldo inicial que os saldos somam.
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

// Builds the descriptions of two financial registers as plain data, with no query or rule of its
// own. Each entry lists its fields with type, label, default and options, then refers back to them
// by name for the label field, the grid columns, the sort order and the search. The chart of
// accounts points at itself through the parent field, which is what makes it a tree. A fresh list
// is returned on each call.
std::vector<Cadastro> cadastros_financeiro() {
  // One string shared by the three bank fields, so that they carry exactly the same section text.
  const std::string bancarios = "Dados bancários";
  // Names in .colunas, .ordenar_por, .campos_busca and .campo_rotulo repeat a .nome from .campos;
  // the compiler doesn't check them, so a renamed field must be changed in each list. Designated
  // initialisers must also follow the declaration order of the struct's members.
  return {
      {
          .chave = "planos_conta",
          .modelo = "planos_conta",
          .titulo = "Plano de Contas",
          .singular = "Conta",
          .campo_rotulo = "nome",
          .campos = {
              {.nome = "codigo", .rotulo = "Código", .obrigatorio = true},
              {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
              {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
               .opcoes = {{"Receita", "Receita"}, {"Despesa", "Despesa"}}, .padrao = Valor(std::string("Despesa"))},
              {.nome = "plano_conta_pai_id", .rotulo = "Conta pai", .tipo = "referencia",
               .referencia = "planos_conta", .largura = 2},
              {.nome = "aceita_lancamentos", .rotulo = "Aceita lançamentos (analítica)", .tipo = "booleano",
               .largura = 2, .padrao = true},
              {.nome = "descricao", .rotulo = "Descrição", .tipo = "textarea", .largura = 2},
              {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
          },
          .colunas = {"codigo", "nome", "tipo", "plano_conta_pai_id", "aceita_lancamentos"},
          .ordenar_por = "codigo",
          .campos_busca = {"codigo", "nome", "descricao"},
      },
      {
          .chave = "contas_caixa",
          .modelo = "contas_caixa",
          .titulo = "Contas de Caixa e Banco",
          .singular = "Conta",
          .campo_rotulo = "nome",
          .campos = {
              {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
              {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
               .opcoes = {{"Caixa", "Caixa (espécie)"}, {"Banco", "Banco"}, {"Carteira", "Carteira digital / PIX"}},
               .padrao = Valor(std::string("Caixa"))},
              {.nome = "saldo_inicial", .rotulo = "Saldo inicial (R$)", .tipo = "moeda"},
              {.nome = "banco", .rotulo = "Banco", .secao = bancarios},
              {.nome = "agencia", .rotulo = "Agência", .secao = bancarios},
              {.nome = "conta", .rotulo = "Conta", .secao = bancarios},
              {.nome = "ativo", .rotulo = "Ativa", .tipo = "booleano", .padrao = true},
          },
          .colunas = {"nome", "tipo", "banco", "agencia", "conta", "saldo_inicial"},
          .ordenar_por = "nome",
          .campos_busca = {"nome", "banco"},
      },
  };
}

}  // namespace quelta::cadastro
