// Tabelas da área dos serviços: os tipos de ordem de serviço com os campos próprios de cada um
// (o formulário dinâmico da ordem) e as promoções com os produtos a que se aplicam.
//
// Os tipos e os seus campos nascem do catálogo embutido em cada banco de empresa; o uuid deles é
// derivado da chave (e do nome do campo), para que todo terminal chegue à mesma identidade.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

std::vector<Tabela> tabelas_servicos() {
  std::vector<Tabela> t;

  t.push_back(entidade("tipos_ordem_servico", {
      texto("chave", 40).obrigatoria().unica().indexada(),
      texto("nome", 80).obrigatoria(),
      texto("categoria", 60).obrigatoria(),
      texto("cnae_sugerido", 12),
      booleano("ativo").obrigatoria().com_padrao(FALSO),
      texto("descricao", 300),
      texto("etapas", 500),
      texto("documentos_fiscais", 30),
  }));
  t.push_back(entidade("campos_tipo_ordem_servico", {
      inteiro("tipo_id").obrigatoria().indexada().referencia_a("tipos_ordem_servico"),
      texto("nome", 40).obrigatoria(),
      texto("rotulo", 80).obrigatoria(),
      texto("tipo_campo", 10).obrigatoria().com_padrao(txt("texto")),
      texto("opcoes", 300),
      booleano("obrigatorio").obrigatoria().com_padrao(FALSO),
      inteiro("ordem").obrigatoria().com_padrao(num(0)),
      texto("campo_condicional", 40),
      texto("valor_condicional", 60),
  }));

  t.push_back(entidade("promocoes", {
      texto("nome", 120).obrigatoria(),
      texto("descricao", 500),
      texto("tipo", 20).obrigatoria().com_padrao(txt("DescontoProduto")),
      texto("publico", 20).obrigatoria().com_padrao(txt("Todos")),
      instante("inicio_em").obrigatoria().padrao_agora(),
      instante("fim_em").obrigatoria().padrao_agora(),
      inteiro("quantidade_leva"),
      inteiro("quantidade_paga"),
      decimal("desconto_percentual", 7, 4),
      decimal("desconto_valor", 18, 2),
      inteiro("produto_condicao_id").referencia_a("produtos"),
      inteiro("produto_beneficio_id").referencia_a("produtos"),
      decimal("valor_por_ponto", 18, 2),
      inteiro("pontos_concedidos"),
      decimal("valor_resgate_ponto", 18, 2),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));
  t.push_back(entidade("promocao_produtos", {
      inteiro("promocao_id").obrigatoria().indexada().referencia_a("promocoes"),
      inteiro("produto_id").obrigatoria().referencia_a("produtos"),
  }));

  return t;
}

}  // namespace quelta::modelos
