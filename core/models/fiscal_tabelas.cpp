// Tabelas de apoio fiscal da empresa: os CFOP (lista fixa semeada em todo banco) e a carga
// tributária aproximada por NCM e UF publicada pelo IBPT a cada trimestre.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

namespace {
Coluna percentual(std::string nome) {
  return decimal(std::move(nome), 7, 4).obrigatoria().com_padrao(dec(0));
}
}  // namespace

std::vector<Tabela> tabelas_fiscal_tabelas() {
  return {
      entidade("cfops", {
          texto("codigo", 4).obrigatoria().unica().indexada(),
          texto("descricao", 300).obrigatoria(),
          texto("tipo", 10).obrigatoria().com_padrao(txt("Saida")),
          texto("escopo", 15).obrigatoria().com_padrao(txt("Estadual")),
          booleano("gera_estoque").obrigatoria().com_padrao(VERDADEIRO),
          booleano("gera_financeiro").obrigatoria().com_padrao(VERDADEIRO),
          booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      }),
      entidade("tabela_ibpt", {
          texto("ncm", 10).obrigatoria().indexada(),
          texto("excecao", 3).obrigatoria().com_padrao(txt("0")),
          texto("uf", 2).obrigatoria().indexada().com_padrao(txt("")),
          texto("descricao", 300),
          percentual("nacional_federal"),
          percentual("importados_federal"),
          percentual("estadual"),
          percentual("municipal"),
          texto("versao", 20),
          instante("vigencia_inicio"),
          instante("vigencia_fim"),
          booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      }),
  };
}

}  // namespace quelta::modelos
