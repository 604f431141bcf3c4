// Tabelas de produtos: categorias (árvore pelo pai) e produtos com o bloco fiscal.
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

// Builds the product area's part of the schema as plain data: nothing here touches a database.
// Each table is declared column by column, and the generic registration engine later looks those
// columns up by name to convert, check and save values. Renaming a column therefore also means
// changing the places that spell its name, such as opcoes_referencia, which reads codigo_barras,
// descricao and ativo.
std::vector<Tabela> tabelas_produtos() {
  std::vector<Tabela> t;

  // A null categoria_pai_id marks a root. Since the reference points back to the same table,
  // uso_que_impede_exclusao refuses to delete a category that other categories still have as
  // parent.
  t.push_back(entidade("categorias", {
      texto("nome", 100).obrigatoria(),
      texto("descricao", 300),
      texto("cor", 9),
      inteiro("categoria_pai_id").referencia_a("categorias"),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // On an edit, clearing a mandatory column restores its default (estoque_minimo goes back to 0),
  // while one without a default, such as preco, is refused. Clearing codigo_enquadramento_ipi
  // stores null, because it is optional; its "999" only enters on insertion.
  t.push_back(entidade("produtos", {
      texto("codigo", 30).unica(),
      texto("codigo_barras", 20).obrigatoria().unica().indexada(),
      texto("descricao", 200).obrigatoria(),
      texto("descricao_completa", 500),
      texto("referencia", 60),
      texto("marca", 60),
      texto("unidade", 6).obrigatoria().com_padrao(txt("UN")),
      inteiro("categoria_id").referencia_a("categorias"),
      decimal("preco", 18, 2).obrigatoria(),
      decimal("preco_custo", 18, 2).obrigatoria().com_padrao(dec(0)),
      decimal("estoque", 12, 3).obrigatoria().com_padrao(dec(0)),
      decimal("estoque_minimo", 12, 3).obrigatoria().com_padrao(dec(0)),
      decimal("estoque_maximo", 12, 3),
      booleano("controla_estoque").obrigatoria().com_padrao(VERDADEIRO),
      texto("localizacao", 60),
      decimal("peso_liquido", 12, 3),
      decimal("peso_bruto", 12, 3),
      texto("ncm", 8),
      texto("cest", 7),
      texto("ex_tipi", 3),
      texto("cfop_padrao", 4),
      texto("cfop_fora_uf", 4),
      texto("codigo_beneficio_fiscal", 10),
      texto("unidade_tributavel", 6),
      texto("codigo_barras_tributavel", 20),
      decimal("fator_conversao_tributavel", 12, 4).obrigatoria().com_padrao(dec(1)),
      inteiro("origem").obrigatoria().com_padrao(Valor(int64_t{0})),
      texto("cst_icms", 2),
      texto("csosn", 3),
      inteiro("modalidade_bc").obrigatoria().com_padrao(Valor(int64_t{3})),
      decimal("icms", 7, 4),
      decimal("reducao_base_icms", 7, 4),
      decimal("aliquota_fcp", 7, 4),
      decimal("aliquota_credito_sn", 7, 4),
      inteiro("modalidade_bc_st").obrigatoria().com_padrao(Valor(int64_t{4})),
      decimal("mva", 7, 4),
      decimal("aliquota_icms_st", 7, 4),
      decimal("reducao_base_icms_st", 7, 4),
      decimal("aliquota_fcp_st", 7, 4),
      texto("cst_ipi", 2),
      decimal("aliquota_ipi", 7, 4),
      texto("codigo_enquadramento_ipi", 3).com_padrao(txt("999")),
      texto("cst_pis", 2),
      decimal("pis", 7, 4),
      texto("cst_cofins", 2),
      decimal("cofins", 7, 4),
      decimal("aliquota_ibs", 7, 4),
      decimal("aliquota_cbs", 7, 4),
      decimal("aliquota_is", 7, 4),
      decimal("percentual_tributos", 7, 4),
      booleano("conversao_ativa").obrigatoria().com_padrao(FALSO),
      texto("conversao_cod_barras", 20),
      texto("conversao_unidade", 6),
      decimal("conversao_quantidade", 12, 3).obrigatoria().com_padrao(dec(1)),
      booleano("conversao_divide").obrigatoria().com_padrao(FALSO),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // The referenced table, categorias, comes before produtos, which points to it.
  return t;
}

}  // namespace quelta::modelos
