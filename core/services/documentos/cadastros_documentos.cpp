// O cadastro dos tipos de ordem de serviço, que a ordem exige no campo "Tipo de serviço". Aqui só o
// cadastro à mão; o catálogo embutido de tipos, os campos próprios de cada tipo e a central de
// módulos pertencem à área das ordens de serviço.
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

std::vector<Cadastro> cadastros_documentos() {
  return {{
      .chave = "tipos_ordem_servico",
      .modelo = "tipos_ordem_servico",
      .titulo = "Tipos de Ordem de Serviço",
      .singular = "Tipo de OS",
      .campo_rotulo = "nome",
      .campos = {
          {.nome = "chave", .rotulo = "Chave", .obrigatorio = true},
          {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
          {.nome = "categoria", .rotulo = "Categoria", .obrigatorio = true},
          {.nome = "cnae_sugerido", .rotulo = "CNAE sugerido"},
          {.nome = "descricao", .rotulo = "Descrição", .largura = 2},
          {.nome = "etapas", .rotulo = "Etapas (separadas por vírgula)", .largura = 2},
          {.nome = "documentos_fiscais", .rotulo = "Documentos fiscais"},
          // Os tipos embutidos entram desligados (a coluna nasce falsa); um tipo criado à mão é um que
          // a empresa usa, e só tipos ligados aparecem na ordem de serviço.
          {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
      },
      .colunas = {"nome", "categoria", "ativo"},
      .ordenar_por = "nome",
      .campos_busca = {"nome", "categoria", "chave"},
  }};
}

}  // namespace quelta::cadastro
