// Configuração fiscal a partir do cadastro da empresa (ver configuracao_fiscal.hpp).
#include "core/services/fiscal/configuracao_fiscal.hpp"

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"

namespace quelta::fiscal {

namespace fs = std::filesystem;

// Turns the company row into the struct that the acbr functions take, and forwards to them the
// checks, the ini writing and the summaries. registro_empresa picks the row, empresa_fiscal copies
// its columns, and the other functions pass that result on even when it is empty, so the acbr side
// decides what a missing company means. No company data is kept between calls: each one queries
// the row again.
fs::path diretorio_fiscal() {
  fs::path p = database::diretorio_dados() / "fiscal";
  fs::create_directories(p);
  return p;
}

std::optional<database::Registro> registro_empresa(database::Sessao& s) {
  // With several rows the lowest id wins; without the ordering, the database could give a
  // different company from one call to the next.
  return s.consulta("empresas").ordenar("id").limite(1).primeiro();
}

std::optional<acbr::EmpresaFiscal> empresa_fiscal(database::Sessao& s) {
  auto r = registro_empresa(s);
  if (!r) return std::nullopt;
  acbr::EmpresaFiscal e;
  struct Texto {
    const char* coluna;
    std::string acbr::EmpresaFiscal::*campo;
  };
  // Pairs a column name with a pointer to the member that receives it, so a new text field needs
  // one line here. The compiler checks the member's type, but a column name is only looked up at
  // run time.
  static const Texto TEXTOS[] = {
      {"razao_social", &acbr::EmpresaFiscal::razao_social},
      {"nome_fantasia", &acbr::EmpresaFiscal::nome_fantasia},
      {"cnpj", &acbr::EmpresaFiscal::cnpj},
      {"inscricao_estadual", &acbr::EmpresaFiscal::inscricao_estadual},
      {"inscricao_municipal", &acbr::EmpresaFiscal::inscricao_municipal},
      {"telefone", &acbr::EmpresaFiscal::telefone},
      {"email", &acbr::EmpresaFiscal::email},
      {"logradouro", &acbr::EmpresaFiscal::logradouro},
      {"numero", &acbr::EmpresaFiscal::numero},
      {"complemento", &acbr::EmpresaFiscal::complemento},
      {"bairro", &acbr::EmpresaFiscal::bairro},
      {"cidade", &acbr::EmpresaFiscal::cidade},
      {"uf", &acbr::EmpresaFiscal::uf},
      {"cep", &acbr::EmpresaFiscal::cep},
      {"codigo_ibge_municipio", &acbr::EmpresaFiscal::codigo_ibge_municipio},
      {"caminho_certificado", &acbr::EmpresaFiscal::caminho_certificado},
      {"csc", &acbr::EmpresaFiscal::csc},
      {"id_token", &acbr::EmpresaFiscal::id_token},
      {"impressora_nfe", &acbr::EmpresaFiscal::impressora_nfe},
      {"impressora_nfce", &acbr::EmpresaFiscal::impressora_nfce},
      {"nfse_padrao", &acbr::EmpresaFiscal::nfse_padrao},
      {"serie_rps", &acbr::EmpresaFiscal::serie_rps},
  };
  struct Inteiro {
    const char* coluna;
    int64_t acbr::EmpresaFiscal::*campo;
  };
  static const Inteiro INTEIROS[] = {
      {"ambiente_nfe", &acbr::EmpresaFiscal::ambiente_nfe},
      {"nfse_ambiente", &acbr::EmpresaFiscal::nfse_ambiente},
      {"serie_nfe", &acbr::EmpresaFiscal::serie_nfe},
      {"proximo_numero_nfe", &acbr::EmpresaFiscal::proximo_numero_nfe},
      {"serie_nfce", &acbr::EmpresaFiscal::serie_nfce},
      {"proximo_numero_nfce", &acbr::EmpresaFiscal::proximo_numero_nfce},
      {"proximo_numero_rps", &acbr::EmpresaFiscal::proximo_numero_rps},
  };
  // The expression binds as e.*(t.campo): the pair for "cnpj" becomes e.cnpj = r->texto("cnpj").
  for (const auto& t : TEXTOS) e.*t.campo = r->texto(t.coluna);
  for (const auto& i : INTEIROS) e.*i.campo = r->inteiro(i.coluna);
  e.nfe_55 = r->booleano("nfe_55");
  e.nfce_65 = r->booleano("nfce_65");
  e.nfse_ativa = r->booleano("nfse_ativa");
  return e;
}

database::Registro validar_para_emissao(database::Sessao& s) {
  // This check has to throw when there is no row, because the next line dereferences the optional
  // without testing it. The row is queried again since the caller gets the whole Registro, not the
  // struct.
  acbr::validar_para_emissao(empresa_fiscal(s));
  return *registro_empresa(s);
}

database::Registro validar_para_emissao_nfse(database::Sessao& s) {
  acbr::validar_para_emissao_nfse(empresa_fiscal(s));
  return *registro_empresa(s);
}

fs::path gerar_ini(database::Sessao& s, std::string_view modelo) {
  return acbr::gerar_ini(empresa_fiscal(s), modelo, diretorio_fiscal());
}

fs::path gerar_ini_nfse(database::Sessao& s) { return acbr::gerar_ini_nfse(empresa_fiscal(s), diretorio_fiscal()); }

nlohmann::json resumo_configuracao(database::Sessao& s) {
  return acbr::resumo_configuracao(empresa_fiscal(s), diretorio_fiscal());
}

nlohmann::json resumo_configuracao_nfse(database::Sessao& s) { return acbr::resumo_configuracao_nfse(empresa_fiscal(s)); }

}  // namespace quelta::fiscal
