// A forma INI dos arquivos que entregamos às bibliotecas fiscais (configuração e documentos):
// linhas "[Secao]", linhas "Chave = valor" e uma linha vazia depois de cada seção.
//
//   acbr::Ini ini;
//   ini.secao("Principal").valor("TipoResposta", "2");
//   std::string texto = ini.texto();   // "[Principal]\nTipoResposta = 2\n\n"
//
// Sem estado compartilhado; cada instância é de quem a criou.
#pragma once

#include <string>
#include <string_view>

namespace quelta::acbr {

class Ini {
 public:
  // Abre uma seção; as chaves seguintes entram nela.
  Ini& secao(std::string_view nome);
  // "Chave = valor". Caracteres de controle do valor (CR, LF, tabulação ...) viram espaço, para
  // que nenhum valor vindo do cadastro acrescente chaves ou seções ao arquivo.
  Ini& valor(std::string_view chave, std::string_view valor);
  const std::string& texto() const;

 private:
  std::string texto_;
  bool aberta_ = false;
  mutable std::string pronto_;
};

// O valor sem caracteres de controle (cada um vira um espaço).
std::string valor_ini_seguro(std::string_view valor);

// Valor de [secao] chave num texto INI (nomes sem caixa); vazio quando falta.
std::string ler_valor_ini(std::string_view texto, std::string_view secao, std::string_view chave);

}  // namespace quelta::acbr
