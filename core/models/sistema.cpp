// Tabelas do sistema: o índice de empresas e os usuários (banco da instalação) e a linha de
// cadastro e parâmetros fiscais da empresa (banco da empresa).
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

// Declares the system tables as data and returns them in a single list, although they do not share
// one database file. The list itself carries no mark of that split; services ask
// modelos::tabela_global by table name and open the matching session. No column here declares a
// reference, and permissoes_usuario_empresa keeps its usuario_id as a plain integer because a
// foreign key cannot cross files. All three tables have ativo, which definir_ativo requires and
// listar uses to hide inactive rows.
std::vector<Tabela> tabelas_sistema() {
  // Text defaults are wrapped in std::string before becoming a Valor, which can also hold a bool:
  // a bare literal is a pointer, and pointers convert to bool. In usuarios, normalizar_usuario
  // trims and lowercases the login before it is stored, so " Ana " becomes "ana", and fills
  // senha_hash from the virtual field senha. In empresas, clearing serie_nfe on an edit puts 1
  // back because the column is mandatory, whereas clearing serie_rps, which is optional, leaves it
  // null.
  std::vector<Tabela> t;

  // EmpresaInstalada: uma linha por empresa conhecida na máquina.
  t.push_back(entidade("empresas_instaladas", {
      texto("cnpj", 14).obrigatoria().unica().indexada(),
      texto("razao_social", 150).obrigatoria(),
      texto("nome_fantasia", 150),
      texto("arquivo_banco", 120).obrigatoria(),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // Usuario: contas compartilhadas por todas as empresas da máquina.
  t.push_back(entidade("usuarios", {
      texto("nome", 120).obrigatoria(),
      texto("login", 60).obrigatoria().unica().indexada(),
      texto("senha_hash", 200).obrigatoria().com_padrao(std::string()),
      texto("email", 150),
      booleano("primeiro_acesso").obrigatoria().com_padrao(VERDADEIRO),
      booleano("suporte").obrigatoria().com_padrao(FALSO),
      instante("ultimo_login"),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // Empresa: cadastro e parâmetros fiscais; na prática uma linha por banco de empresa.
  t.push_back(entidade("empresas", {
      texto("razao_social", 150).obrigatoria(),
      texto("nome_fantasia", 150),
      texto("cnpj", 14),
      texto("inscricao_estadual", 20),
      texto("inscricao_municipal", 20),
      texto("inscricao_estadual_st", 20),
      inteiro("crt").obrigatoria().com_padrao(num(1)),
      texto("email", 150),
      texto("telefone", 20),
      texto("logradouro", 150),
      texto("numero", 20),
      texto("complemento", 80),
      texto("bairro", 80),
      texto("cidade", 80),
      texto("uf", 2),
      texto("cep", 9),
      texto("codigo_ibge_municipio", 7),
      texto("logotipo_caminho", 300),
      inteiro("ambiente_nfe").obrigatoria().com_padrao(num(2)),
      inteiro("serie_nfe").obrigatoria().com_padrao(num(1)),
      inteiro("proximo_numero_nfe").obrigatoria().com_padrao(num(1)),
      texto("caminho_certificado", 300),
      texto("senha_certificado", 200),
      booleano("nfe_55").obrigatoria().com_padrao(VERDADEIRO),
      texto("impressora_nfe", 150),
      booleano("nfce_65").obrigatoria().com_padrao(FALSO),
      inteiro("serie_nfce").obrigatoria().com_padrao(num(1)),
      inteiro("proximo_numero_nfce").obrigatoria().com_padrao(num(1)),
      texto("csc", 64),
      texto("impressora_nfce", 150),
      booleano("nfse_ativa").obrigatoria().com_padrao(FALSO),
      texto("nfse_padrao", 20).com_padrao(std::string("Nacional")),
      inteiro("nfse_ambiente").obrigatoria().com_padrao(num(2)),
      texto("serie_rps", 5).com_padrao(std::string("1")),
      inteiro("proximo_numero_rps").obrigatoria().com_padrao(num(1)),
      texto("id_token", 10),
      texto("csosn_padrao", 3),
      texto("cst_padrao", 2),
      texto("cst_pis_padrao", 2),
      texto("cst_cofins_padrao", 2),
      texto("cfop_venda_padrao", 4),
      decimal("aliquota_credito_sn", 7, 4),
      inteiro("regime_apuracao"),
      decimal("juros_mora_mensal", 7, 4),
      decimal("multa_atraso", 7, 4),
      inteiro("anexo"),
      decimal("rbt12", 18, 2),
      booleano("mei").obrigatoria().com_padrao(FALSO),
      decimal("folha_salarios_12", 18, 2),
      booleano("fechamento_cego").obrigatoria().com_padrao(FALSO),
      inteiro("modo_adicao_valor").obrigatoria().com_padrao(num(0)),
      booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
  }));

  // The CNPJ is mandatory and unique only in empresas_instaladas; in empresas it may be null, so
  // code reading it there must handle that.
  return t;
}

}  // namespace quelta::modelos
